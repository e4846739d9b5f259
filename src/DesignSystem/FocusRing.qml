import QtQuick
import Nimbral

// The keyboard focus ring: drawn around its parent while `target` has active
// focus that came from the keyboard, never after a click.
Rectangle {
    id: ring
    // The item whose focus it shows.
    property Item target: parent as Item
    // Further condition, e.g. "this row is the list's current one".
    property bool when: true
    // How far the ring stands off the parent's edge.
    property real gap: 3

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -gap
    radius: 10
    color: "transparent"
    border.width: 2
    border.color: Theme.current.focusRing
    // The modality comes first: reading it creates the watcher before any key.
    visible: InputModality.keyboard && when && target !== null && target.activeFocus
    z: 100
}
