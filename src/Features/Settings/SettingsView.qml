pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbral

// Statistics, appearance, AI, language, alerts and schedule. Every control
// writes its setting at once; only the API key has a save button.
ScreenScaffold {
    id: screen
    property SettingsViewModel vm: SettingsViewModel {}
    readonly property var settings: vm.settings
    readonly property color tint: Theme.current.accent

    title: Localizer.L("settings.title")
    subtitle: Localizer.L("settings.subtitle")

    Component.onCompleted: vm.loadKeyState()

    Column {
        width: parent.width
        spacing: 14

        // A change that could not be written is kept for this run only.
        Rectangle {
            objectName: "notSavedNotice"
            visible: screen.settings ? !screen.settings.saved : false
            width: parent.width
            height: visible ? notSavedText.implicitHeight + 24 : 0
            radius: 12
            color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.12)
            border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.4)
            Icon {
                id: notSavedMark
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle.fill"
                size: 16
                color: Theme.warningText
            }
            Text {
                id: notSavedText
                x: notSavedMark.x + notSavedMark.width + 10
                width: parent.width - x - 14
                anchors.verticalCenter: parent.verticalCenter
                text: Localizer.L("settings.notSaved")
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.pixelSize: Theme.callout
                wrapMode: Text.Wrap
            }
        }

        // Statistics
        CardBackground {
            objectName: "statisticsCard"
            width: parent.width
            height: stats.implicitHeight + 40
            // A panel of figures: a Tab stop that reads each of them.
            tabStop: true
            Accessible.role: Accessible.Grouping
            Accessible.name: Localizer.L("settings.stats")
            Accessible.description: Localizer.format("a11y.figure", [statTotal.caption, statTotal.value]) + "\n"
                                    + Localizer.format("a11y.figure", [statCount.caption, statCount.value]) + "\n"
                                    + Localizer.format("a11y.figure", [statLast.caption, statLast.value])
            RowLayout {
                id: stats
                width: parent.width
                spacing: 0
                SettingsStat {
                    id: statTotal
                    objectName: "statTotal"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    value: screen.vm.totalFreedText
                    caption: Localizer.L("settings.stats.totalReclaimed")
                    tint: Theme.success
                }
                Rectangle { Layout.preferredWidth: 1; Layout.preferredHeight: 40; color: Qt.rgba(1, 1, 1, 0.08) }
                SettingsStat {
                    id: statCount
                    objectName: "statCount"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    value: screen.vm.autoCleanCountText
                    caption: Localizer.L("settings.stats.autoCleans")
                    tint: Theme.current.accent2
                }
                Rectangle { Layout.preferredWidth: 1; Layout.preferredHeight: 40; color: Qt.rgba(1, 1, 1, 0.08) }
                SettingsStat {
                    id: statLast
                    objectName: "statLast"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    value: screen.vm.lastCleanText
                    caption: Localizer.L("settings.stats.lastClean")
                    tint: Theme.warning
                }
            }
        }

        // Appearance
        CardBackground {
            width: parent.width
            height: appearance.implicitHeight + 40
            Column {
                id: appearance
                width: parent.width
                spacing: 14
                SettingsCardHeader {
                    symbol: "paintpalette.fill"
                    title: Localizer.L("settings.appearance")
                    tint: Theme.current.accent
                }
                SettingsLabel {
                    width: parent.width
                    title: Localizer.L("settings.appearance.detail")
                }
                Row {
                    id: swatches
                    width: parent.width
                    spacing: 10
                    readonly property string radioGroupName: Localizer.L("settings.appearance")
                    readonly property string radioGroupDescription: Localizer.L("settings.appearance.detail")
                    readonly property var themes: ["aqua", "ocean", "mint", "light", "purple"]
                    readonly property string selectedTheme: themes.indexOf(screen.settings.colorThemeRaw) >= 0
                                                            ? screen.settings.colorThemeRaw : "aqua"
                    Repeater {
                        model: swatches.themes
                        delegate: SettingsThemeSwatch {
                            required property string modelData
                            objectName: "swatch-" + modelData
                            width: (swatches.width - 4 * swatches.spacing) / 5
                            themeId: modelData
                            colors: screen.vm.swatch(modelData)
                            selected: swatches.selectedTheme === modelData
                            onClicked: screen.settings.colorThemeRaw = modelData
                        }
                    }
                }
            }
        }

        // AI
        CardBackground {
            objectName: "aiCard"
            width: parent.width
            height: aiCard.implicitHeight + 40
            SettingsAICard {
                id: aiCard
                width: parent.width
                vm: screen.vm
                tint: screen.tint
            }
        }

        // Language
        CardBackground {
            width: parent.width
            height: language.implicitHeight + 40
            Column {
                id: language
                width: parent.width
                spacing: 14
                SettingsCardHeader {
                    symbol: "globe"
                    title: Localizer.L("settings.language")
                    tint: Theme.current.accent2
                }
                SettingsLabel {
                    width: parent.width
                    title: Localizer.L("settings.language.detail")
                }
                SettingsSegments {
                    objectName: "languagePicker"
                    width: parent.width
                    tint: screen.tint
                    radioGroupName: Localizer.L("settings.language")
                    radioGroupDescription: Localizer.L("settings.language.detail")
                    options: [{ value: "system", label: Localizer.L("settings.language.system") },
                              { value: "en", label: Localizer.L("settings.language.english") },
                              { value: "es", label: Localizer.L("settings.language.spanish") }]
                    current: Localizer.language
                    onChosen: value => Localizer.language = value
                }
            }
        }

        // Alerts
        CardBackground {
            objectName: "alertsCard"
            width: parent.width
            height: alerts.implicitHeight + 40
            Column {
                id: alerts
                width: parent.width
                spacing: 14
                SettingsCardHeader {
                    symbol: "bell.badge.fill"
                    title: Localizer.L("settings.alerts")
                    tint: Theme.current.magenta
                }
                SettingsToggle {
                    objectName: "notificationsToggle"
                    width: parent.width
                    tint: screen.tint
                    title: Localizer.L("settings.alerts.notifications")
                    detail: Localizer.L("settings.alerts.notifications.detail")
                    checked: screen.settings.alertsEnabled
                    onToggled: value => screen.settings.alertsEnabled = value
                }
                Rectangle {
                    visible: screen.settings.alertsEnabled
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.06)
                }
                Column {
                    objectName: "diskWarning"
                    visible: screen.settings.alertsEnabled
                    width: parent.width
                    spacing: 6
                    RowLayout {
                        width: parent.width
                        Text {
                            Layout.fillWidth: true
                            text: Localizer.L("settings.alerts.diskWarn")
                            textFormat: Text.PlainText
                            color: Theme.current.textPrimary
                            font.pixelSize: Theme.callout
                            wrapMode: Text.Wrap
                        }
                        Text {
                            id: thresholdText
                            objectName: "thresholdText"
                            text: screen.vm.thresholdText(screen.settings.diskAlertThreshold)
                            textFormat: Text.PlainText
                            color: Theme.warningText
                            font.pixelSize: Theme.callout
                            font.weight: Font.DemiBold
                        }
                    }
                    Slider {
                        id: thresholdSlider
                        objectName: "thresholdSlider"
                        width: parent.width
                        from: 0.5
                        to: 0.98
                        stepSize: 0.01
                        snapMode: Slider.SnapAlways
                        value: screen.settings.diskAlertThreshold
                        onMoved: screen.settings.diskAlertThreshold = value
                        Accessible.name: Localizer.L("settings.alerts.diskWarn")
                        Accessible.description: thresholdText.text
                        background: Rectangle {
                            x: thresholdSlider.leftPadding
                            y: thresholdSlider.topPadding + thresholdSlider.availableHeight / 2 - height / 2
                            width: thresholdSlider.availableWidth
                            height: 4
                            radius: 2
                            color: Theme.withAlpha(Theme.current.textTertiary, 0.35)
                            Rectangle {
                                width: thresholdSlider.visualPosition * parent.width
                                height: parent.height
                                radius: 2
                                color: screen.tint
                            }
                        }
                        handle: Rectangle {
                            x: thresholdSlider.leftPadding + thresholdSlider.visualPosition * (thresholdSlider.availableWidth - width)
                            y: thresholdSlider.topPadding + thresholdSlider.availableHeight / 2 - height / 2
                            width: 18
                            height: 18
                            radius: 9
                            color: "white"
                            border.color: Theme.withAlpha(Theme.current.textTertiary, 0.5)
                            FocusRing {
                                target: thresholdSlider
                                radius: width / 2 + 3
                            }
                        }
                    }
                }
                SettingsToggle {
                    objectName: "memoryToggle"
                    visible: screen.settings.alertsEnabled
                    width: parent.width
                    tint: screen.tint
                    title: Localizer.L("settings.alerts.memory")
                    detail: Localizer.L("settings.alerts.memory.detail")
                    checked: screen.settings.memoryAlertEnabled
                    onToggled: value => screen.settings.memoryAlertEnabled = value
                }
            }
        }

        // Schedule
        CardBackground {
            width: parent.width
            height: schedule.implicitHeight + 40
            Column {
                id: schedule
                width: parent.width
                spacing: 14
                SettingsCardHeader {
                    symbol: "clock.arrow.circlepath"
                    title: Localizer.L("settings.auto.title")
                    tint: Theme.teal
                }
                SettingsLabel {
                    width: parent.width
                    title: Localizer.L("settings.auto.detail")
                }
                SettingsSegments {
                    objectName: "schedulePicker"
                    width: parent.width
                    tint: screen.tint
                    radioGroupName: Localizer.L("settings.auto.title")
                    radioGroupDescription: Localizer.L("settings.auto.detail")
                    // Each choice says what a run does, and whether one is due at once.
                    readonly property var schedules: ["off", "daily", "weekly", "monthly"]
                    options: schedules.map(value => ({ value: value, label: Localizer.L("schedule." + value),
                                                       note: screen.vm.scheduleNotes[value] }))
                    current: screen.settings.schedule
                    onChosen: value => screen.settings.schedule = value
                }
                Text {
                    objectName: "scheduleNote"
                    visible: screen.settings.schedule !== "off"
                    width: parent.width
                    text: Localizer.L("settings.auto.note")
                    textFormat: Text.PlainText
                    color: Theme.current.textTertiary
                    font.pixelSize: Theme.caption
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
