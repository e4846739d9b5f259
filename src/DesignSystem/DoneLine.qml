import QtQuick
import Nimbral

// The line that says what a removal took away and where it went, for the
// screens that go on showing their list after one. Takes no room while empty.
Rectangle {
    id: root
    property string text

    visible: text.length > 0
    implicitHeight: visible ? Math.max(label.implicitHeight, 20) + 24 : 0
    radius: 12
    color: Theme.withAlpha(Theme.success, 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    // Where the keys go on when the control that had them went with the
    // removal (a row removed, a button with nothing left to act on); else
    // where Tab goes on from the line.
    property Item keysTo: null

    // Said once, as it appears: with the control the keys go on to when the
    // one that had them went or can no longer act, else on its own (the
    // keys stay on a live control, or nobody is using them).
    property bool unheard: false
    function handOnToFocus() {
        if (!unheard || !visible)
            return
        unheard = false
        // Keys elsewhere hear it as they come back.
        if (ScreenReader.keysAway(root))
            return
        if (ScreenReader.liveKeys(root) || !ScreenReader.handOnToKeys(root, root.keysTo))
            said.say(root.text)
    }
    Announcement {
        id: said
        objectName: "doneLineSaid"
    }
    OutcomeHeard {
        words: root.visible ? root.text : ""
    }
    onTextChanged: {
        unheard = text.length > 0
        settle.restart()
    }
    // Once the change that showed the line has settled, and again once
    // keys that moved meanwhile have: a list drops a removed row's item and
    // makes the next row current one step at a time, and the keys pass
    // through the list on the way, while its current item is still the one
    // that went.
    Timer {
        id: settle
        interval: 0
        onTriggered: root.handOnToFocus()
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            if (root.unheard)
                settle.restart()
        }
    }

    Icon {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "checkmark.circle.fill"
        size: 15
        color: Theme.success
    }
    Text {
        id: label
        objectName: "doneLineText"
        x: 12 + 15 + 10
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - x - 12
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.current.textPrimary
        font.pixelSize: Theme.caption
    }
}
