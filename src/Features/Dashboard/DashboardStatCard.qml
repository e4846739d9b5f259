import QtQuick
import QtQuick.Layouts
import Nimbral

// One of the four figures under the hero: icon, title, the big value, a
// caption and a foot showing a usage bar, a line chart or nothing.
CardBackground {
    id: root
    // { icon, title, value, subtitle, fraction, tint, detail, values, accessory }
    property var card: ({})
    readonly property color tint: card.tint !== undefined ? card.tint : Theme.current.accent

    implicitHeight: Math.max(120, column.implicitHeight + 2 * padding)

    Accessible.role: Accessible.StaticText
    Accessible.name: Localizer.format("a11y.figure", [card.title || "", card.value || ""])
    Accessible.description: card.subtitle || ""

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
                    name: root.card.icon || ""
                    size: 13
                    color: root.tint
                }
            }
            Text {
                Layout.fillWidth: true
                text: root.card.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.current.textSecondary
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.subheadline
                font.weight: Font.Medium
            }
            Icon {
                visible: (root.card.accessory || "").length > 0
                name: root.card.accessory || ""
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
                text: root.card.value || ""
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: 24
                font.bold: true
                minimumScale: 0.7
            }
            Text {
                Layout.fillWidth: true
                text: root.card.subtitle || ""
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
            readonly property bool chart: root.card.detail === "sparkline" && (root.card.values || []).length > 1
            readonly property bool bar: root.card.detail === "usageBar"
                                        || (root.card.detail === "sparkline" && !chart)
            Sparkline {
                anchors.fill: parent
                visible: parent.chart
                values: parent.chart ? root.card.values : []
                color: root.tint
            }
            UsageBar {
                visible: parent.bar
                anchors.bottom: parent.bottom
                width: parent.width
                fraction: root.card.fraction || 0
                color: root.tint
                barHeight: 6
            }
        }
    }
}
