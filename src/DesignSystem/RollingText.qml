pragma ComponentBehavior: Bound

import QtQuick
import Nimbral

// A one-line figure whose characters roll to a new value: a character that
// changes slides up and out while its successor slides in from below. Used
// for percentages, sizes and scores that change while they are watched. A
// figure that changes again before its roll ends is shown at once, and so
// is every change that follows until it rests: a roll that restarts on every
// change would never be readable.
Item {
    id: root
    property string text
    property color color: Theme.current.textPrimary
    property font font: Qt.font({ family: Theme.roundedFamily, pixelSize: Theme.body })
    property int duration: 400
    // How far the figure may shrink to fit a narrower width before it is cut.
    property real minimumScale: 1
    // Horizontal placement of the figure inside a wider width.
    property int horizontalAlignment: Text.AlignLeft

    // Read as the whole figure, not character by character.
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    // The text the cells show, taken over once the way it shows is decided.
    property string figure
    property bool rapid: false
    property double changedAt: 0

    onTextChanged: {
        const now = Date.now()
        rapid = now - changedAt < duration
        changedAt = now
        figure = text
    }
    Component.onCompleted: {
        // The first value is no change.
        changedAt = 0
        figure = text
    }

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    clip: row.implicitWidth * row.scale > width + 0.5

    Row {
        id: row
        objectName: "rollingRow"
        scale: root.width > 0 && row.implicitWidth > root.width
               ? Math.max(root.minimumScale, root.width / row.implicitWidth) : 1
        transformOrigin: root.horizontalAlignment === Text.AlignRight ? Item.Right
                       : root.horizontalAlignment === Text.AlignHCenter ? Item.Center : Item.Left
        x: root.horizontalAlignment === Text.AlignRight ? root.width - row.implicitWidth
         : root.horizontalAlignment === Text.AlignHCenter ? (root.width - row.implicitWidth) / 2 : 0
        anchors.verticalCenter: parent.verticalCenter

        Repeater {
            model: root.figure.length
            delegate: Item {
                id: cell
                required property int index
                readonly property string glyph: root.figure.charAt(index)
                property string shown

                width: current.implicitWidth
                height: current.implicitHeight
                clip: true

                Component.onCompleted: shown = glyph
                onGlyphChanged: {
                    if (glyph === shown)
                        return
                    const previous = shown
                    shown = glyph
                    if (root.rapid) {
                        roll.stop()
                        current.y = 0
                        return
                    }
                    outgoing.text = previous
                    roll.restart()
                }

                Text {
                    id: outgoing
                    objectName: "outgoing"
                    visible: roll.running
                    textFormat: Text.PlainText
                    color: root.color
                    font: root.font
                }
                Text {
                    id: current
                    objectName: "current"
                    text: cell.glyph
                    textFormat: Text.PlainText
                    color: root.color
                    font: root.font
                }
                ParallelAnimation {
                    id: roll
                    NumberAnimation {
                        target: current; property: "y"
                        from: cell.height; to: 0
                        duration: root.duration; easing: Motion.stepped(Easing.OutCubic, root.duration)
                    }
                    NumberAnimation {
                        target: outgoing; property: "y"
                        from: 0; to: -cell.height
                        duration: root.duration; easing: Motion.stepped(Easing.OutCubic, root.duration)
                    }
                }
            }
        }
    }
}
