import QtQuick
import Nimbral

// The brand mark at a side of `size` points; its shadows spill outside.
Item {
    id: root
    property real size: 34
    property color glow: Theme.brandGlow

    implicitWidth: size
    implicitHeight: size

    AppLogoCanvas {
        anchors.centerIn: parent
        width: root.size * 1.8
        height: root.size * 1.8
        logoSize: root.size
        glow: root.glow
    }
}
