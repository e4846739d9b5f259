pragma ComponentBehavior: Bound

import QtQuick
import Nimbral

// The user's launch items: an introduction until the first scan, then one
// card per item, or a placeholder when there is none. Removing moves the
// item's file to the Trash; one that stays keeps its card and says so.
Item {
    id: screen
    property StartupItemsViewModel vm: StartupItemsViewModel {}
    property color tint: Theme.warning

    readonly property var grad: [Theme.blended(tint, 0.15, "white"), Theme.blended(tint, 0.10, "black")]

    ScreenHeader {
        id: header
        width: parent.width
        height: implicitHeight
        title: Localizer.L("startup.title")
        subtitle: Localizer.L("startup.subtitle")
    }

    Column {
        objectName: "intro"
        visible: !screen.vm.didScan
        anchors.top: header.bottom
        x: 32
        width: parent.width - 64
        spacing: 14
        EmptyStateView {
            systemImage: "power"
            title: Localizer.L("startup.intro.title")
            message: Localizer.L("startup.intro.message")
        }
        PrimaryButton {
            objectName: "scanButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Localizer.L("startup.cta")
            symbol: "magnifyingglass"
            gradientColors: screen.grad
            glow: screen.tint
            onClicked: screen.vm.scan()
        }
    }

    DoneLine {
        id: doneLine
        objectName: "doneLine"
        anchors.top: header.bottom
        x: 32
        width: parent.width - 64
        height: implicitHeight
        text: screen.vm.doneLine
        // The removed card took the keys with it: they go on at the card
        // that took its place.
        keysTo: list
    }
    // Below the done line, with room after it while it shows.
    Item {
        id: bodyTop
        anchors.top: doneLine.bottom
        width: 1
        height: doneLine.visible ? 14 : 0
    }

    EmptyStateView {
        objectName: "noneFound"
        visible: screen.vm.didScan && screen.vm.count === 0
        anchors.top: bodyTop.bottom
        x: 32
        width: parent.width - 64
        systemImage: "checkmark.seal.fill"
        title: Localizer.L("startup.none.title")
        message: Localizer.L("startup.none.message")
    }

    // The first scan hides the scan button that had the keyboard: the
    // keyboard goes on at the list instead of nowhere.
    KeyboardHandOn {
        id: handOn
        target: list
    }
    Connections {
        target: screen.vm
        function onDidScanChanged() {
            handOn.handOn()
        }
    }

    // The list is the body itself, so only the cards on screen exist.
    KeyboardListView {
        id: list
        objectName: "itemList"
        accessibleName: Localizer.L("section.startup")
        visible: screen.vm.didScan && screen.vm.count > 0
        anchors.top: bodyTop.bottom
        anchors.bottom: parent.bottom
        // Room around the cards for the current one's focus ring, which
        // the clip would cut otherwise.
        x: 32 - ringRoom
        width: parent.width - 64 + 2 * ringRoom
        readonly property real ringRoom: 5
        clip: true
        spacing: 14
        boundsBehavior: Flickable.StopAtBounds
        topMargin: ringRoom
        leftMargin: ringRoom
        rightMargin: ringRoom
        bottomMargin: 36
        model: screen.vm.rows
        delegate: StartupItemCard {
            required property var model
            width: list.width - 2 * list.ringRoom
            label: model.label
            detail: model.detail
            failed: model.failed
            tint: screen.tint
            onReveal: FileManager.reveal(model.fileUrl)
            onRemove: screen.vm.remove(model.itemId)
        }
    }
}
