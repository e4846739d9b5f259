import QtQuick
import Nimbral

// What a clean achieved: a tick (or a warning when some items stayed), the
// headline, a detail line, how many items could not be removed, and the way
// back to the start.
Item {
    id: root
    property string headline
    property string detail
    // Empty when nothing failed.
    property string failureText
    property string buttonText
    // A second way on, shown before the first when set (empty: none).
    property string reviewText
    property real emblemSize: 170
    property real symbolSize: 96
    property real spacing: 24
    signal again()
    signal review()

    readonly property color markColor: failureText.length > 0 ? Theme.warning : Theme.success

    OutcomeHeard {
        words: !root.visible ? "" : root.failureText.length === 0 ? root.headline
               : root.headline.length > 0 ? root.headline + "\n" + root.failureText : root.failureText
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 520)
        spacing: root.spacing

        Rectangle {
            width: root.emblemSize
            height: root.emblemSize
            radius: width / 2
            anchors.horizontalCenter: parent.horizontalCenter
            color: Qt.rgba(root.markColor.r, root.markColor.g, root.markColor.b, 0.16)
            Icon {
                anchors.centerIn: parent
                name: root.failureText.length > 0 ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                size: root.symbolSize
                color: root.markColor
            }
        }
        Column {
            width: parent.width
            spacing: 8
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.headline
                Accessible.role: Accessible.Heading
                Accessible.name: text
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: 30
                font.bold: true
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                visible: root.detail.length > 0
                horizontalAlignment: Text.AlignHCenter
                text: root.detail
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.callout
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                visible: root.failureText.length > 0
                horizontalAlignment: Text.AlignHCenter
                text: root.failureText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                color: Theme.warningText
                font.pixelSize: Theme.callout
                font.weight: Font.Medium
                wrapMode: Text.Wrap
            }
        }
        Row {
            id: buttons
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            // One height for both, whether or not a symbol makes one taller.
            readonly property real buttonHeight: Math.max(reviewButton.implicitHeight, againButton.implicitHeight)
            SecondaryButton {
                id: reviewButton
                objectName: "reviewButton"
                height: buttons.buttonHeight
                visible: root.reviewText.length > 0
                text: root.reviewText
                onClicked: root.review()
            }
            SecondaryButton {
                id: againButton
                height: buttons.buttonHeight
                objectName: "againButton"
                text: root.buttonText
                symbol: "arrow.clockwise"
                onClicked: root.again()
            }
        }
    }
}
