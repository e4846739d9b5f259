import QtQuick
import Nimbral

// A removal's outcome that shows while the keys are elsewhere (the sidebar,
// another window) is not heard where it appears: it waits for them and is
// said once as they come back to its screen, with the control they land on;
// on a screen made again with it (its section chosen while the keys stay on
// the sidebar), it is said as the section opens. Where the keys are on the
// screen, the screen's own way says it. Heard by a reader, it counts as seen.
Item {
    id: root
    // The outcome's words while the screen shows it; empty while it shows none.
    property string words
    // What a control the keys land on reads first (see ScreenReader.handOn).
    readonly property string handedOnWords: words
    // Shown while the keys were elsewhere, and not said since.
    property bool unheard: false
    property bool made: false

    width: 1
    height: 1

    onWordsChanged: arrived.restart()
    Component.onCompleted: {
        made = true
        arrived.restart()
    }
    // Once the change that showed it has settled (the keys handed on by the
    // screen's own way first).
    Timer {
        id: arrived
        interval: 0
        onTriggered: {
            const opening = root.made
            root.made = false
            // What the screen can take the keys to has changed with it.
            LeftScreen.attend(root)
            root.unheard = root.words.length > 0 && ScreenReader.keysAway(root)
            if (root.unheard && opening && root.Window.active) {
                root.unheard = false
                said.say(root.words)
            }
        }
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            root.cameBack()
        }
        function onActiveChanged() {
            root.cameBack()
        }
    }
    function cameBack() {
        if (!root.unheard || root.words.length === 0 || !InputModality.keyboard || ScreenReader.keysAway(root))
            return
        root.unheard = false
        if (!ScreenReader.handOnToKeys(root, null))
            said.say(root.words)
    }
    function readerHeard() {
        LeftScreen.heard(root)
    }
    Announcement {
        id: said
        objectName: "outcomeSaid"
    }
}
