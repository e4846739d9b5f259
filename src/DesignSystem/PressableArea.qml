import QtQuick
import Nimbral

// Makes the item it fills a button for the keyboard and screen readers: a
// Tab stop that Space or Enter presses, with a name and the focus ring.
// Pointer handling stays with the parent's own MouseArea or TapHandler.
Item {
    id: area
    // What pressing does, read aloud.
    property string name
    property int role: Accessible.Button
    // For a segment of a picker: whether it is the chosen one.
    property bool checkable: false
    property bool checked: false
    property real ringRadius: 8
    signal activated()

    anchors.fill: parent
    activeFocusOnTab: enabled
    Keys.onSpacePressed: area.activated()
    Keys.onReturnPressed: area.activated()
    Keys.onEnterPressed: area.activated()

    Accessible.role: role
    Accessible.name: name
    Accessible.checkable: checkable
    Accessible.checked: checked
    Accessible.onPressAction: area.activated()

    FocusRing {
        radius: area.ringRadius
    }
}
