import QtQuick
import Nimbral

// The frame of a screen: a large title with an optional subtitle and an
// optional accessory at the right, above content that scrolls on its own.
Item {
    id: root
    property string title
    // Absent (undefined or null) draws no subtitle line.
    property var subtitle
    property Component trailing
    // The accessory made from `trailing`, for the screen to connect to.
    property alias trailingItem: header.trailingItem
    default property alias content: body.data

    // A control reached by Tab below or above the fold scrolls into view.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: {
        let item = focusedItem
        while (item && item !== body)
            item = item.parent
        if (!item)
            return
        const top = focusedItem.mapToItem(body, 0, 0).y
        const bottom = top + focusedItem.height
        if (top < scroller.contentY)
            scroller.contentY = Math.max(0, top - 12)
        else if (bottom > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(scroller.contentHeight - scroller.height, bottom - scroller.height + 12)
    }

    ScreenHeader {
        id: header
        width: root.width
        height: implicitHeight
        title: root.title
        subtitle: root.subtitle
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
