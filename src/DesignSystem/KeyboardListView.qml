import QtQuick
import Nimbral

// A list of rows that is one focus stop: Up/Down, Home/End and Page keys
// move the current row; the current row itself answers Space (select),
// Right/Left (open/close) and Enter.
ListView {
    id: list
    // What the list holds, for screen readers.
    property string accessibleName

    // An empty list is no stop of its own (one that empties while focused
    // keeps the focus until it moves on). With a header, the stand-in below
    // is the stop instead, so the header's controls come first.
    activeFocusOnTab: headerItem === null && (count > 0 || activeFocus)
    keyNavigationEnabled: true
    // The rows hold the keyboard, not a control of the header (the header
    // sits inside the list's focus scope too): the current row's ring.
    readonly property bool rowsFocused: activeFocus && !(headerItem !== null && holds(headerItem, Window.activeFocusItem))
    Accessible.role: Accessible.List
    Accessible.name: accessibleName

    // Tab order follows the item tree, where the list comes before its own
    // header. This stand-in sits right after the header (which is moved
    // ahead of the rows) and hands the focus on to the current row.
    Item {
        id: entry
        objectName: "listEntry"
        // Whom the stand-in speaks for.
        readonly property Item focusTarget: list
        parent: list.contentItem
        activeFocusOnTab: list.headerItem !== null && list.count > 0
        onActiveFocusChanged: if (activeFocus) list.enter()
    }
    onHeaderItemChanged: placeEntry()
    Component.onCompleted: placeEntry()

    function placeEntry() {
        if (headerItem === null || headerItem.parent !== contentItem)
            return
        FocusChain.placeBefore(headerItem, contentItem.children[0])
        FocusChain.placeAfter(entry, headerItem)
    }
    function enter() {
        if (currentIndex < 0 && count > 0)
            currentIndex = 0
        if (currentItem)
            currentItem.forceActiveFocus(Qt.TabFocusReason)
        else
            forceActiveFocus(Qt.TabFocusReason)
    }
    function holds(ancestor, item) {
        for (let i = item; i; i = i.parent)
            if (i === ancestor)
                return true
        return false
    }
    function inside(item) {
        return holds(list, item)
    }
    // Tab from the rows leaves past everything the list holds; Shift+Tab
    // goes back to the header's last control, or to what comes before. The
    // header's own controls take Tab themselves and never get here.
    function leave(forward) {
        let next = entry.nextItemInFocusChain(forward)
        for (let i = 0; forward && next !== null && inside(next) && i < 500; ++i)
            next = next.nextItemInFocusChain(true)
        if (next !== null && next !== entry)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    // Tab into the list always lands on its current row, not on a control
    // of its header that had the focus last (the list is a focus scope).
    onActiveFocusChanged: {
        if (activeFocus && currentIndex < 0 && count > 0)
            currentIndex = 0
        else if (!activeFocus && currentItem)
            currentItem.focus = true
    }
    Keys.onPressed: event => {
        const tab = event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab
        if (tab && headerItem !== null && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {
            leave(event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier))
            event.accepted = true
            return
        }
        if (count === 0)
            return
        const page = Math.max(1, Math.floor(height / 60))
        if (event.key === Qt.Key_Home)
            currentIndex = 0
        else if (event.key === Qt.Key_End)
            currentIndex = count - 1
        else if (event.key === Qt.Key_PageUp)
            currentIndex = Math.max(0, currentIndex - page)
        else if (event.key === Qt.Key_PageDown)
            currentIndex = Math.min(count - 1, currentIndex + page)
        else
            return
        event.accepted = true
    }
}
