import QtQuick
import Nimbral
import QtQuick.Controls.Basic

// The one prominent action of a screen or card: a glowing gradient capsule.
// It has no disabled look of its own; callers dim it themselves.
Button {
    id: root
    property var gradientColors: [Theme.current.accent, Theme.current.magenta, Theme.current.accent2]
    property color glow: Theme.current.accent
    property string symbol
    // On a surface of its own (the tray panel), the ring of that palette.
    property color focusRingColor: Theme.current.focusRing
    // The label's colour: one that reads across the whole gradient.
    readonly property color ink: Theme.inkOnGradient(gradientColors)

    leftPadding: 24
    rightPadding: 24
    topPadding: 13
    bottomPadding: 13
    hoverEnabled: true
    Accessible.name: text
    scale: down ? 0.97 : 1
    opacity: down ? 0.9 : 1
    Behavior on scale { SpringAnimation { spring: 6; damping: 0.45; epsilon: 0.001 } }
    Behavior on opacity { NumberAnimation { duration: 150 } }

    contentItem: Row {
        spacing: 8
        Icon {
            visible: root.symbol.length > 0
            name: root.symbol
            size: Theme.body + 2
            color: root.ink
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: root.text
            objectName: "primaryLabel"
            textFormat: Text.PlainText
            color: root.ink
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.body
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    background: Item {
        implicitHeight: 40
        SoftShadow {
            objectName: "buttonGlow"
            anchors.fill: parent
            radius: height / 2
            blur: 7
            offsetY: 7
            color: Qt.rgba(root.glow.r, root.glow.g, root.glow.b, 0.45)
        }
        GradientFill {
            anchors.fill: parent
            radius: height / 2
            colors: root.gradientColors
            borderColor: Qt.rgba(1, 1, 1, 0.18)
            borderWidth: 1
        }
        FocusRing {
            target: root
            radius: height / 2
            border.color: root.focusRingColor
        }
    }
}
