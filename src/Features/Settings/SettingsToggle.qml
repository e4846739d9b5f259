import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbral

// A labelled switch in the screen's tint.
RowLayout {
    id: toggle
    property string title
    property string detail
    property bool checked
    property color tint: Theme.current.accent
    signal toggled(bool value)
    spacing: 12

    SettingsLabel {
        Layout.fillWidth: true
        title: toggle.title
        detail: toggle.detail
    }
    Switch {
        id: control
        objectName: "switch"
        Layout.alignment: Qt.AlignVCenter
        checked: toggle.checked
        onToggled: toggle.toggled(checked)
        Accessible.name: toggle.title
        Accessible.description: toggle.detail
        indicator: Rectangle {
            implicitWidth: 38
            implicitHeight: 22
            x: control.leftPadding
            y: parent.height / 2 - height / 2
            radius: height / 2
            color: control.checked ? toggle.tint : Theme.withAlpha(Theme.current.textTertiary, 0.35)
            Rectangle {
                x: control.checked ? parent.width - width - 2 : 2
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                radius: 9
                color: "white"
            }
            FocusRing {
                target: control
                radius: height / 2 + 3
            }
        }
    }
}
