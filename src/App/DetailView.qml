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

    // Each screen's file, with the properties it is made with. Loaded by
    // file, so no screen but the one shown is even compiled at start.
    readonly property var screens: ({
        dashboard: { file: "DashboardView.qml" },
        aiAdvisor: { file: "AIAdvisorView.qml" },
        cleanup: { file: "CleanupView.qml" },
        browser: { file: "ReclaimScreen.qml", properties: { feature: "browser" } },
        mail: { file: "ReclaimScreen.qml", properties: { feature: "mail" } },
        photos: { file: "ReclaimScreen.qml", properties: { feature: "photos" } },
        privacy: { file: "ReclaimScreen.qml", properties: { feature: "privacy" } },
        duplicates: { file: "DuplicatesView.qml" },
        largeFiles: { file: "LargeFilesView.qml" },
        diskMap: { file: "DiskMapView.qml" },
        adware: { file: "ReclaimScreen.qml", properties: { feature: "adware" } },
        uninstaller: { file: "UninstallerView.qml" },
        startup: { file: "StartupItemsView.qml" },
        performance: { file: "PerformanceView.qml" },
        diagnostics: { file: "DiagnosticsView.qml" },
        maintenance: { file: "MaintenanceView.qml" },
        shredder: { file: "ShredderView.qml" },
        settings: { file: "SettingsView.qml" },
        help: { file: "HelpView.qml" }
    })

    // Empties `loader`; keys still on its screen leave it first, so they
    // never pass through the screen's controls as they are torn down.
    function drop(loader) {
        if (FocusChain.holds(loader, detail.Window.activeFocusItem))
            detail.forceActiveFocus()
        loader.source = ""
    }

    function load(loader, section) {
        const screen = screens[section] || screens.dashboard
        // A loader keeps a source it is given again: the same file with other
        // properties (one reclaim screen for another) must still be made anew.
        drop(loader)
        loader.setSource(Qt.resolvedUrl(screen.file), screen.properties || {})
    }

    // Says the section opened, whichever way it opened: the keys may stay
    // where they were (the sidebar), and a screen reader is told nothing
    // else of it.
    function sayOpened() {
        opened.say(Localizer.L("section." + section))
    }
    Announcement {
        id: opened
        objectName: "sectionOpened"
    }

    // Whether the keys are on the shown screen, or not in use: what it shows
    // counts as seen only while they are.
    function attend() {
        if (front.item)
            LeftScreen.attend(front.item)
    }
    Connections {
        target: detail.Window.window
        function onActiveFocusItemChanged() {
            detail.attend()
        }
        function onActiveChanged() {
            detail.attend()
        }
    }
    Connections {
        target: InputModality
        function onKeyboardChanged() {
            detail.attend()
        }
    }

    // The keys onto the shown screen's first control, as Tab takes them.
    function enter() {
        const first = FocusChain.firstStop(front.item)
        if (first !== null)
            first.forceActiveFocus(Qt.TabFocusReason)
        return first !== null
    }

    // Navigating cross-fades the screens over 0.2 s; the old one is dropped
    // when the fade ends. A direct change swaps them at once.
    onSectionChanged: {
        const animated = AppState.sectionChangeAnimated
        fade.stop()
        // Keys on a control of the screen that goes, or on none while they
        // are in use, go on at the new screen's first control; anywhere else
        // (on the sidebar) they stay.
        const focused = detail.Window.activeFocusItem
        const keysGo = FocusChain.holds(front, focused)
                       || (InputModality.keyboard && (focused === null || focused === detail.Window.contentItem
                                                      || !focused.visible || !focused.enabled))
        const old = front
        // Told before the new screen is made: an outcome that ends while the
        // old one fades is kept for a screen in view.
        LeftScreen.tell(old.item)
        front = back
        back = old
        front.z = 1
        back.z = 0
        front.enabled = true
        // Said before the new screen's controls show: a screen reader takes
        // what it is told in turn, and the section comes before them.
        sayOpened()
        load(front, section)
        if (keysGo)
            enter()
        attend()
        // The screen that goes takes neither keys nor clicks while it fades:
        // Tab must not land on a control that is about to be destroyed.
        back.enabled = false
        if (animated) {
            front.opacity = 0
            fade.start()
        } else {
            front.opacity = 1
            drop(back)
        }
    }

    // The section may already have been announced while this view was being
    // made; then its screen is loaded and a second copy must not be.
    Component.onCompleted: {
        if (front.status === Loader.Null)
            load(front, section)
        attend()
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
            detail.drop(detail.back)
            detail.back.opacity = 1
            detail.front.opacity = 1
        }
    }
}
