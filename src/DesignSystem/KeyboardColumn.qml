import QtQuick

// A short list of rows laid out in a column (a Repeater's rows) that is one
// focus stop: Up/Down and Home/End move the current row, Space, Enter and
// Right/Left are handed to the screen as signals for the current row. The
// current row itself holds the keys, so a screen reader follows it; Tab from
// it reaches its own controls, Shift+Tab leaves the list.
Column {
    id: list
    // What the list holds, for screen readers.
    property string accessibleName
    // How many rows there are (the Repeater's count).
    property int count: 0
    property int currentIndex: 0
    // The Repeater that makes the rows.
    property Repeater rows: null
    // A row, or a control of one, has the keys.
    readonly property bool rowsFocused: holds(Window.activeFocusItem)

    signal toggleRequested(int index)
    signal activateRequested(int index)
    signal openRequested(int index, bool open)

    function isCurrent(index) {
        return index === currentIndex && (activeFocus || rowsFocused)
    }
    function holds(item) {
        for (let i = item; i; i = i.parent)
            if (i.parent === list)
                return true
        return false
    }
    // Gives the current row the keys (a screen's hand-on calls this too).
    function enter() {
        const row = rows ? rows.itemAt(currentIndex) : null
        if (row)
            row.forceActiveFocus(Qt.TabFocusReason)
        else
            forceActiveFocus(Qt.TabFocusReason)
    }

    activeFocusOnTab: count > 0 || activeFocus
    // The list itself only passes the keys on to its current row; while it
    // is empty (its rows being made again) it keeps them, so they never rest
    // on a row that went.
    onActiveFocusChanged: if (activeFocus && count > 0) enterSoon.restart()
    onCountChanged: {
        currentIndex = Math.max(0, Math.min(currentIndex, count - 1))
        if (activeFocus && count > 0)
            enterSoon.restart()
    }
    // Once the rows are made.
    Timer {
        id: enterSoon
        interval: 0
        onTriggered: if (list.activeFocus) list.enter()
    }
    onCurrentIndexChanged: if (rowsFocused) enter()
    Accessible.role: Accessible.List
    Accessible.name: accessibleName

    Keys.onPressed: event => {
        if (count === 0)
            return
        const back = event.key === Qt.Key_Backtab || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier))
        if (back) {
            // From a row itself, past the list (its controls go back to it).
            const focused = Window.activeFocusItem
            if (focused === null || focused.parent !== list)
                return
            const before = list.nextItemInFocusChain(false)
            if (before !== null && before !== list)
                before.forceActiveFocus(Qt.BacktabFocusReason)
            event.accepted = true
            return
        }
        switch (event.key) {
        case Qt.Key_Up: currentIndex = Math.max(0, currentIndex - 1); break
        case Qt.Key_Down: currentIndex = Math.min(count - 1, currentIndex + 1); break
        case Qt.Key_Home: currentIndex = 0; break
        case Qt.Key_End: currentIndex = count - 1; break
        case Qt.Key_Space: toggleRequested(currentIndex); break
        case Qt.Key_Return:
        case Qt.Key_Enter: activateRequested(currentIndex); break
        case Qt.Key_Right: openRequested(currentIndex, true); break
        case Qt.Key_Left: openRequested(currentIndex, false); break
        default: return
        }
        event.accepted = true
    }
}
