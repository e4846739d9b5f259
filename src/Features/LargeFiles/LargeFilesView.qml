import QtQuick
import Nimbral

// The list and header components reach the screen by its id, which the
// linter cannot follow into components that another item instantiates.
// qmllint disable unqualified

// The largest files of the home folder, to tick and move to the Trash. The
// body is the list itself, so only the rows on screen exist.
Item {
    id: screen
    property LargeFilesViewModel vm: LargeFilesViewModel {}
    readonly property int wholeMB: Math.trunc(vm.minSizeMB)
    readonly property bool hasResults: !vm.isScanning && vm.files.count > 0
    readonly property real rowHeight: 49
    // Card padding, the header line, the optional notice, 10 points and the divider.
    readonly property real resultsTopHeight: 16 + 22 + (vm.notRemovedCount > 0 ? 24 : 0) + 10 + 1

    readonly property real rowWidth: list.width - 64

    ScreenHeader {
        id: header
        width: screen.width
        title: Localizer.L("large.title")
        subtitle: Localizer.L("large.subtitle")
        trailing: trailingButton
    }
    Component {
        id: trailingButton
        PrimaryButton {
            objectName: "moveToTrashButton"
            text: Localizer.format("large.moveToTrash", [screen.vm.selectedCount])
            symbol: "trash"
            enabled: screen.vm.selectedCount > 0 && !screen.vm.isRemoving
            opacity: enabled ? 1 : 0.5
            onClicked: screen.vm.deleteSelected()
        }
    }

    KeyboardListView {
        id: list
        accessibleName: Localizer.L("section.largeFiles")
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        model: screen.hasResults ? screen.vm.files : null
        header: Column {
            x: 32
            width: screen.rowWidth
            spacing: 16

            Item { width: 1; height: 1 }

            LargeFilesControls {
                id: controls
                width: parent.width
                wholeMB: screen.wholeMB
                minSizeMB: screen.vm.minSizeMB
                isScanning: screen.vm.isScanning
                didScan: screen.vm.didScan
                isRemoving: screen.vm.isRemoving
                foundCount: screen.vm.files.count
                onMinSizeMoved: value => screen.vm.minSizeMB = value
                onScanRequested: screen.vm.scan()
            }

            DoneLine {
                objectName: "doneLine"
                width: parent.width
                height: implicitHeight
                text: screen.vm.doneLine
                // The move button has nothing left to move: the keys go on
                // at the rows left, else at a new scan.
                keysTo: screen.hasResults ? list : controls.scanControl
            }
            Loader {
                width: parent.width
                active: screen.vm.isScanning
                visible: active
                sourceComponent: LargeFilesScanningCard {
                    progress: screen.vm.progress
                    statusText: screen.vm.statusText
                }
            }
            EmptyStateView {
                visible: !screen.vm.isScanning && screen.vm.files.count === 0
                systemImage: screen.vm.didScan ? "doc.text.magnifyingglass" : "doc.viewfinder.fill"
                title: Localizer.L(screen.vm.didScan ? "large.none.title" : "large.ready.title")
                message: screen.vm.didScan ? Localizer.format("large.none.message", [screen.wholeMB])
                                           : Localizer.L("large.ready.message")
            }
            LargeFilesResultsTop {
                visible: screen.hasResults
                width: parent.width
                height: screen.resultsTopHeight
                count: screen.vm.files.count
                selectedSize: screen.vm.selectedSize
                notRemovedCount: screen.vm.notRemovedCount
            }
        }

        delegate: LargeFilesRow {
            required property int index
            required property string itemId
            required property string name
            required property url url
            required property string folderText
            required property double size
            required property string sizeText
            required property bool isSelected
            required property string iconName
            required property string iconTone
            x: 32 + 16
            width: screen.rowWidth - 32
            height: screen.rowHeight
            fileName: name
            fileUrl: url
            folder: folderText
            bytes: size
            bytesText: sizeText
            selected: isSelected
            symbol: iconName
            tone: iconTone
            showsDivider: index < screen.vm.files.count - 1
            onToggled: screen.vm.toggle(itemId)
        }
        footer: Item { height: 16 + 36 }

        // The results card spans its header (the end of the list header) and
        // every row.
        CardBackground {
            parent: list.contentItem
            visible: screen.hasResults
            x: 32
            y: -screen.resultsTopHeight
            z: -1
            width: screen.rowWidth
            height: screen.resultsTopHeight + screen.vm.files.count * screen.rowHeight + 16
            padding: 16
        }
    }
}
