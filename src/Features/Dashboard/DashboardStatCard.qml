import QtQuick
import QtQuick.Layouts
import Nimbral

// One of the four figures under the hero: icon, title, the big value, a
// caption and a foot showing a usage bar, a line chart or nothing.
CardBackground {
    id: root
    property string icon
    property string title
    property string value
    property string subtitle
    property real fraction: 0
    property color tint: Theme.current.accent
    // "usageBar", "sparkline" or "none"
    property string detail: "none"
    property var values: []
    property string accessory

    implicitHeight: Math.max(120, column.implicitHeight + 2 * padding)

    // A panel of figures: reached by Tab, read whole.
    tabStop: true
    Accessible.role: Accessible.StaticText
    Accessible.name: Localizer.format("a11y.figure", [root.title, root.value])
    Accessible.description: root.subtitle

    ColumnLayout {
        id: column
        width: root.width - 2 * root.padding
        height: root.height - 2 * root.padding
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                radius: 7
                color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.16)
                Icon {
                    anchors.centerIn: parent
                    name: root.icon
                    size: 13
                    color: root.tint
                }
            }
            Text {
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.current.textSecondary
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.subheadline
                font.weight: Font.Medium
            }
            Icon {
                visible: root.accessory.length > 0
                name: root.accessory
                size: 11
                color: root.tint
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RollingText {
                objectName: "statValue"
                Layout.fillWidth: true
                text: root.value
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: 24
                font.bold: true
                minimumScale: 0.7
            }
            Text {
                Layout.fillWidth: true
                text: root.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.current.textTertiary
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.caption
            }
        }

        Item { Layout.fillHeight: true; Layout.minimumHeight: 4 }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 26
            readonly property bool chart: root.detail === "sparkline" && root.values.length > 1
            readonly property bool bar: root.detail === "usageBar"
                                        || (root.detail === "sparkline" && !chart)
            Sparkline {
                anchors.fill: parent
                visible: parent.chart
                values: parent.chart ? root.values : []
                color: root.tint
            }
            UsageBar {
                visible: parent.bar
                anchors.bottom: parent.bottom
                width: parent.width
                // A hidden bar follows nothing, so it never animates unseen.
                fraction: parent.bar ? root.fraction : 0
                color: root.tint
                barHeight: 6
            }
        }
    }
}
