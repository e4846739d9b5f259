import QtQuick
import Nimbral
import QtQuick.Controls.Basic

// Every other button: a quiet translucent capsule.
Button {
    id: root
    property string symbol

    leftPadding: 20
    rightPadding: 20
    topPadding: 11
    bottomPadding: 11
    hoverEnabled: true
    Accessible.name: text

    contentItem: Row {
        spacing: 7
        Icon {
            visible: root.symbol.length > 0
            name: root.symbol
            size: Theme.body + 2
            color: Theme.current.textPrimary
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: root.text
            textFormat: Text.PlainText
            color: Theme.current.textPrimary
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.body
            font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    background: Rectangle {
        implicitHeight: 36
        radius: height / 2
        // Tints of the theme's text colour (white in the dark themes), so
        // the capsule shows on light surfaces too.
        color: Theme.withAlpha(Theme.current.textPrimary, root.down ? 0.06 : 0.10)
        border.color: Theme.withAlpha(Theme.current.textPrimary, 0.14)
        border.width: 1
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
        FocusRing {
            target: root
            radius: height / 2
        }
    }
}
