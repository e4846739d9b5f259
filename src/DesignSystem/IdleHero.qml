import QtQuick
import Nimbral

// The centred invitation of a screen before its first scan: an emblem (a
// soft halo, an optional faint ring and the screen's symbol), a title, a
// detail line and the scan button.
Item {
    id: root
    property string symbol
    property real symbolSize: 66
    property var symbolGradient: [Theme.current.accent, Theme.current.magenta, Theme.current.accent2]
    property color haloColor: Theme.current.accent
    property real haloOpacity: 0.25
    property bool ring: false
    property string title
    property string detail
    property string buttonText
    property string buttonSymbol: "magnifyingglass"
    property var buttonGradient: [Theme.current.accent, Theme.current.magenta, Theme.current.accent2]
    property color glow: Theme.current.accent
    property real spacing: 26
    // The widest the texts may run.
    property real textWidth: 440
    signal start()

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, root.textWidth)
        spacing: root.spacing

        Item {
            width: 210
            height: 210
            anchors.horizontalCenter: parent.horizontalCenter
            // A 16-wide stroke centred on the emblem's edge.
            Rectangle {
                visible: root.ring
                anchors.centerIn: parent
                width: parent.width + 16
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 16
                border.color: Qt.rgba(1, 1, 1, 0.06)
            }
            Halo {
                anchors.fill: parent
                radius: 120
                color: Qt.rgba(root.haloColor.r, root.haloColor.g, root.haloColor.b, root.haloOpacity)
            }
            Icon {
                anchors.centerIn: parent
                name: root.symbol
                size: root.symbolSize
                gradient: root.symbolGradient
            }
        }
        Column {
            width: parent.width
            spacing: 8
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.title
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
                horizontalAlignment: Text.AlignHCenter
                text: root.detail
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.callout
                wrapMode: Text.Wrap
            }
        }
        PrimaryButton {
            objectName: "scanButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.buttonText
            symbol: root.buttonSymbol
            gradientColors: root.buttonGradient
            glow: root.glow
            onClicked: root.start()
        }
    }
}
