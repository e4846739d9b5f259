import QtQuick
import Nimbral

// One headline gauge: symbol and title, a ring in the load colour with the
// whole percent in its middle, and a caption.
CardBackground {
    id: root
    property string title
    property real fraction: 0
    property string percent: "0"
    property color color: Theme.success
    property string caption
    property string systemImage

    implicitHeight: column.implicitHeight + 2 * padding

    // A panel of figures: reached by Tab, read whole.
    tabStop: true
    Accessible.role: Accessible.StaticText
    Accessible.name: Localizer.format("a11y.figure", [title, percent + "%"])
    Accessible.description: caption

    Column {
        id: column
        width: root.width - 2 * root.padding
        spacing: 12

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: root.systemImage
                size: 11
                color: Theme.current.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 110
            height: 110
            ProgressRing {
                anchors.fill: parent
                progress: root.fraction
                lineWidth: 11
                colors: [root.color]
                trackOpacity: 0.08
            }
            Column {
                anchors.centerIn: parent
                spacing: 2
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.percent
                    textFormat: Text.PlainText
                    color: Theme.current.textPrimary
                    font.family: Theme.monoFamily
                    font.pixelSize: 30
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "%"
                    textFormat: Text.PlainText
                    color: Theme.current.textTertiary
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.caption
            textFormat: Text.PlainText
            color: Theme.current.textTertiary
            font.pixelSize: 11
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            elide: Text.ElideRight
        }
    }
}
