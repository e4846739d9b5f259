import QtQuick
import Nimbral

// The frame of a screen: a large title with an optional subtitle and an
// optional accessory at the right, above content that scrolls on its own.
Item {
    id: root
    property string title
    // Absent (undefined or null) draws no subtitle line.
    property var subtitle
    // See ScreenHeader.
    property bool subtitleHeard: false
    property Component trailing
    // The accessory made from `trailing`, for the screen to connect to.
    property alias trailingItem: header.trailingItem
    default property alias content: body.data

    // The screen opens at its top, whichever control the keys are handed to
    // as it opens (its content is still being laid out then). From the first
    // key pressed on it, a control that gets the keys is scrolled fully into
    // view.
    property bool followsKeys: false
    Connections {
        target: InputModality
        enabled: !root.followsKeys
        function onKeyPressed() { root.followsKeys = true }
    }
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: {
        if (followsKeys)
            showFocused()
    }
    function showFocused() {
        let item = focusedItem
        while (item && item !== body)
            item = item.parent
        if (!item)
            return
        const margin = 12
        const top = focusedItem.mapToItem(body, 0, 0).y
        const bottom = top + focusedItem.height
        const lowest = Math.max(0, scroller.contentHeight - scroller.height)
        // Taller than the view: its top, where it starts to be read.
        if (top < scroller.contentY || bottom - top + 2 * margin > scroller.height)
            scroller.contentY = Math.min(lowest, Math.max(0, top - margin))
        else if (bottom > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(lowest, bottom - scroller.height + margin)
    }

    ScreenHeader {
        id: header
        width: root.width
        height: implicitHeight
        title: root.title
        subtitle: root.subtitle
        subtitleHeard: root.subtitleHeard
        trailing: root.trailing
    }

    Flickable {
        id: scroller
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: body.height + 36

        Column {
            id: body
            x: 32
            width: scroller.width - 64
        }
    }
}
