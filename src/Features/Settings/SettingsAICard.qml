pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbral

// The AI advisor's switch, provider, key, server address, model, consent and
// redaction. The key is only ever written to the keyring and never shown.
Column {
    id: card
    // A spare one when the card is made on its own; the settings screen passes its own.
    // The screen's own view model; the card never makes one of its own.
    required property SettingsViewModel vm
    property color tint
    readonly property var settings: vm.settings
    readonly property var info: vm.providerInfo

    spacing: 14

    component Field: TextField {
        id: field
        color: Theme.current.textPrimary
        placeholderTextColor: Theme.current.textTertiary
        selectionColor: Theme.current.accent
        font.pixelSize: Theme.callout
        leftPadding: 10
        rightPadding: 10
        background: Rectangle {
            implicitHeight: 30
            radius: 7
            color: Theme.withAlpha(Theme.current.textPrimary, 0.06)
            // Focused however it got there: it is where typing goes.
            border.color: field.activeFocus ? Theme.current.focusRing : Theme.withAlpha(Theme.current.textPrimary, 0.18)
            border.width: field.activeFocus ? 2 : 1
        }
    }

    SettingsCardHeader {
        symbol: "brain.head.profile"
        title: Localizer.L("settings.ai")
        tint: Theme.current.accent2
    }
    SettingsToggle {
        objectName: "aiToggle"
        width: parent.width
        tint: card.tint
        title: Localizer.L("settings.ai.enable")
        detail: Localizer.L("settings.ai.enable.detail")
        checked: card.settings.aiEnabled
        onToggled: value => card.settings.aiEnabled = value
    }

    Column {
        id: aiOptions
        objectName: "aiOptions"
        visible: card.settings.aiEnabled
        width: parent.width
        spacing: 14

        Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.06) }
        SettingsLabel {
            width: parent.width
            title: Localizer.L("settings.ai.provider")
        }
        SettingsSegments {
            objectName: "providerPicker"
            width: parent.width
            tint: card.tint
            radioGroupName: Localizer.L("settings.ai.provider")
            radioGroupDescription: Localizer.L("settings.ai.provider.spoken")
            readonly property var providerList: card.vm.providers
            options: providerList.map(p => ({ value: p.raw, label: p.label, available: p.available,
                                              reason: p.unavailableReason }))
            current: card.vm.provider
            onChosen: value => card.vm.chooseProvider(value)
        }
        // Why a choice is shown but cannot be picked.
        Repeater {
            readonly property var providerList: card.vm.providers
            model: providerList.filter(p => !p.available)
            Text {
                required property var modelData
                objectName: "unavailableNote-" + modelData.raw
                width: aiOptions.width
                text: modelData.unavailableReason
                textFormat: Text.PlainText
                color: Theme.current.textTertiary
                font.pixelSize: Theme.caption
                wrapMode: Text.Wrap
            }
        }

        Row {
            objectName: "cloudNote"
            visible: card.info.cloud === true
            width: parent.width
            spacing: 8
            Icon { name: "checkmark.seal.fill"; size: Theme.caption + 2; color: Theme.success }
            Text {
                width: parent.width - 30
                text: Localizer.L("settings.ai.cloud.note")
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.caption
                wrapMode: Text.Wrap
            }
        }

        Column {
            objectName: "keyBlock"
            visible: card.info.cloud !== true
            width: parent.width
            spacing: 6
            RowLayout {
                width: parent.width
                spacing: 8
                Field {
                    id: keyField
                    objectName: "keyField"
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    placeholderText: card.vm.hasStoredKey ? Localizer.L("settings.ai.key.stored")
                                                          : Localizer.L("settings.ai.key")
                    text: card.vm.apiKeyDraft
                    onTextEdited: card.vm.apiKeyDraft = text
                    readonly property string accessibleName: Localizer.L("settings.ai.key")
                    Accessible.name: accessibleName
                    readonly property string accessibleDescription:
                        text.length === 0 && card.vm.hasStoredKey ? Localizer.L("settings.ai.key.stored.spoken") : ""
                    // Return does nothing: only the button saves.
                    Keys.onReturnPressed: event => event.accepted = true
                    Keys.onEnterPressed: event => event.accepted = true
                }
                Icon {
                    objectName: "storedBadge"
                    visible: card.vm.hasStoredKey && card.vm.apiKeyDraft.length === 0
                    name: "checkmark.seal.fill"
                    size: 16
                    color: Theme.success
                }
                SecondaryButton {
                    objectName: "saveKeyButton"
                    text: Localizer.L("settings.ai.save")
                    enabled: card.vm.canSaveKey
                    opacity: enabled ? 1 : 0.5
                    onClicked: card.vm.saveKey()
                }
            }
            Text {
                objectName: "keySaveFailed"
                visible: card.vm.keySaveFailed
                width: parent.width
                text: Localizer.L("settings.ai.key.saveFailed")
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                textFormat: Text.PlainText
                color: Theme.dangerText
                font.pixelSize: Theme.caption
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                text: Localizer.L("settings.ai.key.detail")
                textFormat: Text.PlainText
                color: Theme.current.textTertiary
                font.pixelSize: Theme.caption
                wrapMode: Text.Wrap
            }
        }

        Column {
            objectName: "baseURLBlock"
            visible: card.info.baseURL === true
            width: parent.width
            spacing: 4
            SettingsLabel {
                width: parent.width
                title: Localizer.L("settings.ai.baseurl")
                detail: Localizer.L("settings.ai.baseurl.detail")
            }
            Field {
                objectName: "baseURLField"
                width: parent.width
                placeholderText: card.info.baseURLPlaceholder || ""
                text: card.vm.baseURLText
                onTextEdited: card.vm.baseURLText = text
                Accessible.name: Localizer.L("settings.ai.baseurl")
                // Where the advisor's requests go: the address the field
                // holds, said with it; empty, the address used instead.
                readonly property string accessibleDescription:
                    (text.length > 0 ? "" : Localizer.format("a11y.field.default", [placeholderText]) + " ")
                    + Localizer.format("settings.ai.baseurl.sendsTo", [text.length > 0 ? text : placeholderText])
            }
            Text {
                objectName: "baseURLRefused"
                visible: card.vm.baseURLRefused
                width: parent.width
                text: Localizer.L("settings.ai.baseurl.insecure")
                textFormat: Text.PlainText
                color: Theme.dangerText
                font.pixelSize: Theme.caption
                wrapMode: Text.Wrap
            }
        }

        Column {
            objectName: "modelBlock"
            visible: card.info.cloud !== true
            width: parent.width
            spacing: 6
            SettingsLabel {
                width: parent.width
                title: Localizer.L("settings.ai.model")
            }
            Field {
                objectName: "modelField"
                width: parent.width
                placeholderText: card.info.modelPlaceholder || ""
                text: card.settings.aiModel
                onTextEdited: card.settings.aiModel = text
                Accessible.name: Localizer.L("settings.ai.model")
                readonly property string accessibleDescription:
                    text.length > 0 || placeholderText.length === 0 ? ""
                                    : Localizer.format("a11y.field.default", [placeholderText])
            }
            Row {
                spacing: 12
                Repeater {
                    model: card.info.chips || []
                    delegate: AbstractButton {
                        id: chip
                        required property string modelData
                        objectName: "chip-" + modelData
                        onClicked: card.settings.aiModel = modelData
                        text: modelData
                        Accessible.name: text
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 3
                        bottomPadding: 3
                        background: Rectangle {
                            radius: height / 2
                            color: Theme.withAlpha(Theme.current.accent2, 0.14)
                            border.color: Theme.withAlpha(Theme.current.accent2, 0.4)
                            FocusRing { target: chip; radius: height / 2 }
                        }
                        contentItem: Text {
                            text: chip.text
                            textFormat: Text.PlainText
                            color: Theme.readableColor(Theme.current.accent2)
                            font.pixelSize: Theme.caption2
                            font.weight: Font.Medium
                        }
                    }
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.06) }
        SettingsToggle {
            objectName: "consentToggle"
            width: parent.width
            tint: card.tint
            title: Localizer.L("settings.ai.consent")
            detail: Localizer.L("settings.ai.consent.detail")
            checked: card.settings.aiConsent
            onToggled: value => card.settings.aiConsent = value
        }
        SettingsToggle {
            objectName: "redactToggle"
            width: parent.width
            tint: card.tint
            title: Localizer.L("settings.ai.redact")
            detail: Localizer.L("settings.ai.redact.detail")
            checked: card.settings.aiRedactSensitive
            onToggled: value => card.settings.aiRedactSensitive = value
        }
        Text {
            width: parent.width
            text: Localizer.L("settings.ai.privacy")
            textFormat: Text.PlainText
            color: Theme.current.textTertiary
            font.pixelSize: Theme.caption2
            wrapMode: Text.Wrap
        }
    }
}
