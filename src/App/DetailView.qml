import QtQuick
import Nimbral

// The screen of the current section, created fresh when the section is
// shown and dropped, with everything it owns, when another is chosen.
Loader {
    id: detail
    objectName: "detail"
    readonly property string section: AppState.section

    sourceComponent: {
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
