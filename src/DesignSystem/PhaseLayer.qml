import QtQuick

// One phase's layout of a screen: shown alone, faded in over `fadeMs` when it
// appears (0: at once).
Item {
    id: layer
    property bool shown: false
    property int fadeMs: 300

    anchors.fill: parent
    visible: shown
    onShownChanged: {
        if (shown && fadeMs > 0)
            fadeIn.restart()
    }
    NumberAnimation {
        id: fadeIn
        target: layer
        property: "opacity"
        from: 0
        to: 1
        duration: layer.fadeMs
        easing.type: Easing.InOutQuad
    }
}
