import QtQuick
import QtQuick.Controls.Basic
import Nimbral

// A theme's preview in its own colours, ringed when it is the one in force.
AbstractButton {
    id: swatch
    property string themeId
    property bool selected
    property var colors: ({})

    implicitHeight: column.implicitHeight
    text: Localizer.L("theme." + themeId)
    // Read as the chosen one of the group; a click does not untick it.
    checked: selected
    // Qt resets a control's role set here; this one it keeps.
    readonly property int accessibleRole: Accessible.RadioButton
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected
    contentItem: Item {}
    background: Item {}

    Column {
        id: column
        width: swatch.width
        spacing: 7
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44
            height: 44
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                gradient: Gradient {
                    GradientStop { position: 0; color: swatch.colors.bgTop ?? "transparent" }
                    GradientStop { position: 1; color: swatch.colors.bgBottom ?? "transparent" }
                }
                border.color: Qt.rgba(1, 1, 1, 0.22)
                border.width: 1
            }
            Rectangle {
                anchors.centerIn: parent
                width: 20
                height: 20
                radius: 10
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: swatch.colors.accent ?? "transparent" }
                    GradientStop { position: 1; color: swatch.colors.accent2 ?? "transparent" }
                }
            }
            Rectangle {
                objectName: "selectionRing"
                anchors.centerIn: parent
                width: 50
                height: 50
                radius: 25
                color: "transparent"
                border.width: 2.5
                border.color: swatch.selected ? Theme.current.accent : "transparent"
                FocusRing {
                    target: swatch
                    radius: width / 2
                }
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: swatch.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: swatch.selected ? Theme.current.textPrimary : Theme.current.textSecondary
            font.pixelSize: Theme.caption2
            font.weight: swatch.selected ? Font.DemiBold : Font.Normal
        }
    }
}
