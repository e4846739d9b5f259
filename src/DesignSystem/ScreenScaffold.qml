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
    default property alias content: body.data

    ScreenHeader {
        id: header
        width: root.width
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
