import QtQuick
import Nimbral

// The screen of the current section, created fresh when the section is
// shown and dropped, with everything it owns, when another is chosen.
Item {
    id: detail
    objectName: "detail"
    readonly property string section: AppState.section
    // The screen of the current section.
    readonly property QtObject item: front.item

    property Loader front: first
    property Loader back: second

    function screenFor(section) {
        switch (section) {
        case "dashboard": return dashboard
        case "aiAdvisor": return aiAdvisor
        case "cleanup": return cleanup
        case "browser": return browser
        case "mail": return mail
        case "photos": return photos
        case "privacy": return privacy
        case "duplicates": return duplicates
        case "largeFiles": return largeFiles
        case "diskMap": return diskMap
        case "adware": return adware
        case "uninstaller": return uninstaller
        case "startup": return startup
        case "performance": return performance
        case "diagnostics": return diagnostics
        case "maintenance": return maintenance
        case "shredder": return shredder
        case "settings": return settings
        case "help": return help
        }
        return dashboard
    }

    // Navigating cross-fades the screens over 0.2 s; the old one is dropped
    // when the fade ends. A direct change swaps them at once.
    onSectionChanged: {
        const animated = AppState.sectionChangeAnimated
        fade.stop()
        const old = front
        front = back
        back = old
        front.z = 1
        back.z = 0
        front.sourceComponent = screenFor(section)
        if (animated) {
            front.opacity = 0
            fade.start()
        } else {
            front.opacity = 1
            back.sourceComponent = undefined
        }
    }

    // The section may already have been announced while this view was being
    // made; then its screen is loaded and a second copy must not be.
    Component.onCompleted: {
        if (!front.sourceComponent)
            front.sourceComponent = screenFor(section)
    }

    Loader {
        id: first
        anchors.fill: parent
    }
    Loader {
        id: second
        anchors.fill: parent
    }

    ParallelAnimation {
        id: fade
        NumberAnimation { target: detail.front; property: "opacity"; to: 1; duration: 200; easing.type: Easing.InOutQuad }
        NumberAnimation { target: detail.back; property: "opacity"; to: 0; duration: 200; easing.type: Easing.InOutQuad }
        onStopped: {
            detail.back.sourceComponent = undefined
            detail.back.opacity = 1
            detail.front.opacity = 1
        }
    }

    Component { id: dashboard; DashboardView {} }
    Component { id: aiAdvisor; AIAdvisorView {} }
    Component { id: cleanup; CleanupView {} }
    Component { id: browser; ReclaimScreen { feature: "browser" } }
    Component { id: mail; ReclaimScreen { feature: "mail" } }
    Component { id: photos; ReclaimScreen { feature: "photos" } }
    Component { id: privacy; ReclaimScreen { feature: "privacy" } }
    Component { id: duplicates; DuplicatesView {} }
    Component { id: largeFiles; LargeFilesView {} }
    Component { id: diskMap; DiskMapView {} }
    Component { id: adware; ReclaimScreen { feature: "adware" } }
    Component { id: uninstaller; UninstallerView {} }
    Component { id: startup; StartupItemsView {} }
    Component { id: performance; PerformanceView {} }
    Component { id: diagnostics; DiagnosticsView {} }
    Component { id: maintenance; MaintenanceView {} }
    Component { id: shredder; ShredderView {} }
    Component { id: settings; SettingsView {} }
    Component { id: help; HelpView {} }
}
