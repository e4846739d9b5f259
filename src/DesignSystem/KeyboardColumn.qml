import QtQuick

// A short list of rows laid out in a column (a Repeater's rows) that is one
// focus stop: Up/Down and Home/End move the current row, Space, Enter and
// Right/Left are handed to the screen as signals for the current row. Rows
// draw their focus ring while `isCurrent(index)`.
Column {
    id: list
    // What the list holds, for screen readers.
    property string accessibleName
    // How many rows there are (the Repeater's count).
    property int count: 0
    property int currentIndex: 0

    signal toggleRequested(int index)
    signal activateRequested(int index)
    signal openRequested(int index, bool open)

    function isCurrent(index) {
        return activeFocus && index === currentIndex
    }

    activeFocusOnTab: count > 0 || activeFocus
    onCountChanged: currentIndex = Math.max(0, Math.min(currentIndex, count - 1))
    Accessible.role: Accessible.List
    Accessible.name: accessibleName

    Keys.onPressed: event => {
        if (count === 0)
            return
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
