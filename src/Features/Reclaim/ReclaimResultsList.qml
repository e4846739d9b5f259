pragma ComponentBehavior: Bound

import QtQuick
import Nimbral

// The results of a scan as one long list of group cards under the screen's
// title: the clean button at the right of the title, then the access notice,
// the empty state or the screen's own summary, then the rows. The list is
// the body itself, so only the rows on screen exist.
Item {
    id: root
    property string title
    property var subtitle
    // The rows of a ReclaimRowsModel.
    property var model: null
    property bool empty: false
    property string emptyTitle
    property string emptyMessage
    // What the button under an empty result says (a new scan); none without.
    property string againText
    // The size of an item's selection mark, and the header's hover fill.
    property real markSize: 15
    property color hoverColor: Qt.rgba(1, 1, 1, 0.03)
    // The clean button, right of the title.
    property alias trailingContent: header.trailingContent
    // The summary shown above the rows while there are any.
    default property alias summary: summarySlot.data

    signal toggleGroup(string groupId)
    signal toggleExpanded(string groupId)
    signal toggleItem(string groupId, string itemId)
    signal again()

    ScreenHeader {
        id: header
        width: parent.width
        height: implicitHeight
        title: root.title
        subtitle: root.subtitle
    }
    Column {
        id: listTop
        anchors.top: header.bottom
        x: 32
        width: parent.width - 64
        spacing: 14
        // Below the summary, room for its card's shadow to fade out before
        // the first row's card: the row would cut it flat.
        bottomPadding: summarySlot.visible ? 22 : 14
        AccessNoticeBanner {
            width: parent.width
            visible: !FullDiskAccess.isGranted
        }
        EmptyStateView {
            width: parent.width
            visible: root.empty
            heard: true
            systemImage: "checkmark.seal.fill"
            title: root.emptyTitle
            message: root.emptyMessage
        }
        // An empty result leaves nothing else to act on: the keys land here
        // and hear the result above with it.
        SecondaryButton {
            objectName: "scanAgainButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.empty && root.againText.length > 0
            text: root.againText
            symbol: "arrow.clockwise"
            onClicked: root.again()
        }
        Item {
            id: summarySlot
            visible: !root.empty
            width: parent.width
            height: childrenRect.height
        }
    }
    KeyboardListView {
        id: list
        objectName: "resultsList"
        accessibleName: root.title
        anchors.top: listTop.bottom
        anchors.bottom: parent.bottom
        x: 32
        width: parent.width - 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        bottomMargin: 36
        model: root.model
        delegate: ReclaimCardRow {
            required property var model
            entry: model
            markSize: root.markSize
            hoverColor: root.hoverColor
            onToggleGroup: groupId => root.toggleGroup(groupId)
            onToggleExpanded: groupId => root.toggleExpanded(groupId)
            onToggleItem: (groupId, itemId) => root.toggleItem(groupId, itemId)
        }
    }
}
