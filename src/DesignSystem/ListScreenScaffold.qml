import QtQuick
import Nimbral

// The frame of a screen whose body is one long list: the same title row as
// ScreenScaffold, and below it a list view that creates only the rows on
// screen. What comes before the rows (banners, a summary) is the list's header.
Item {
    id: root
    property string title
    property var subtitle
    property Component trailing
    property alias model: list.model
    property alias delegate: list.delegate
    property alias header: list.header
    property alias listView: list

    ScreenHeader {
        id: header
        width: root.width
        height: implicitHeight
        title: root.title
        subtitle: root.subtitle
        trailing: root.trailing
    }

    ListView {
        id: list
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        x: 32
        width: root.width - 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        footer: Item { width: 1; height: 36 }
    }
}
