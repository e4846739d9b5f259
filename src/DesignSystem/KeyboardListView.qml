import QtQuick

// A list of rows that is one focus stop: Up/Down, Home/End and Page keys
// move the current row; the current row itself answers Space (select),
// Right/Left (open/close) and Enter.
ListView {
    id: list
    // What the list holds, for screen readers.
    property string accessibleName

    // An empty list is no stop of its own (one that empties while focused
    // keeps the focus until it moves on).
    activeFocusOnTab: count > 0 || activeFocus
    keyNavigationEnabled: true
    Accessible.role: Accessible.List
    Accessible.name: accessibleName

    // Tab into the list always lands on its current row, not on a control
    // of its header that had the focus last (the list is a focus scope).
    onActiveFocusChanged: {
        if (activeFocus && currentIndex < 0 && count > 0)
            currentIndex = 0
        else if (!activeFocus && currentItem)
            currentItem.focus = true
    }
    Keys.onPressed: event => {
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
