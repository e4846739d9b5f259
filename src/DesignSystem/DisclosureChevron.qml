import QtQuick
import Nimbral
import QtQuick.Controls.Basic

// The round button that opens and closes a group; the whole 30-point disc
// is the hit area.
Item {
    id: root
    property bool isExpanded: false
    property bool disabled: false
    // What it opens, read after its action by screen readers.
    property string label
    signal toggle()

    implicitWidth: 30
    implicitHeight: 30
    opacity: disabled ? 0.3 : 1

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: hover.hovered && !root.disabled ? Theme.current.overlayStrong : "transparent"
    }
    Icon {
        anchors.centerIn: parent
        name: "chevron.right"
        size: 13
        color: Theme.current.textSecondary
        rotation: root.isExpanded ? 90 : 0
        Behavior on rotation { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }
    HoverHandler { id: hover }
    TapHandler {
        enabled: !root.disabled
        onTapped: root.toggle()
    }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 600
    ToolTip.text: Localizer.L("common.viewDetails")

    Accessible.role: Accessible.Button
    Accessible.name: Localizer.L("common.viewDetails")
    Accessible.description: label
    Accessible.checkable: true
    Accessible.checked: isExpanded
    Accessible.onPressAction: {
        if (!root.disabled)
            root.toggle()
    }
}
