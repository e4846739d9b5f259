pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// A static page: what the app is, what every section does, the safety, AI
// and privacy rules, and three tips. Nothing on it can be clicked.
ScreenScaffold {
    id: screen
    title: Localizer.L("section.help")
    subtitle: Localizer.L("help.subtitle")

    // The sidebar's groups without the help section itself; a group left
    // empty is not drawn at all.
    readonly property var groups: SectionCatalog.groups()
    readonly property var guide: groups.map(g => ({
        titleKey: g.titleKey,
        sections: g.sections.filter(s => s.id !== "help")
    })).filter(g => g.sections.length > 0)

    Column {
        width: parent.width
        spacing: 14

        // Each card is a Tab stop, so the keyboard walks (and scrolls) the
        // page and a screen reader reads it card by card.
        CardBackground {
            id: welcome
            objectName: "helpWelcome"
            width: parent.width
            height: Math.max(intro.implicitHeight, 46) + 40
            activeFocusOnTab: true
            Accessible.role: Accessible.Grouping
            Accessible.name: Localizer.L("help.intro.title")
            Accessible.description: Localizer.L("help.intro.body")
            FocusRing {
                // On the card itself: its content area sizes the card.
                parent: welcome
                target: welcome
                gap: -3
                radius: welcome.cornerRadius - 3
            }
            Row {
                id: introRow
                width: parent.width
                spacing: 14
                AppLogo { size: 46 }
                Column {
                    id: intro
                    width: introRow.width - 60
                    spacing: 4
                    Text {
                        width: parent.width
                        text: Localizer.L("help.intro.title")
                        textFormat: Text.PlainText
                        color: Theme.current.textPrimary
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.title3 + 3
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: parent.width
                        text: Localizer.L("help.intro.body")
                        textFormat: Text.PlainText
                        color: Theme.current.textSecondary
                        font.pixelSize: Theme.callout
                        wrapMode: Text.Wrap
                    }
                }
            }
        }

        Column {
            id: features
            width: parent.width
            spacing: 12
            Text {
                objectName: "featuresCaption"
                text: Localizer.L("help.features")
                textFormat: Text.PlainText
                // On the window, where a glow lies under it: the tertiary
                // colour reads too weakly there.
                color: Theme.current.textSecondary
                font.pixelSize: 12
                font.bold: true
                font.letterSpacing: 1.0
            }
            Repeater {
                model: screen.guide
                delegate: CardBackground {
                    id: groupCard
                    required property var modelData
                    objectName: "helpGroup-" + modelData.titleKey
                    width: features.width
                    height: groupColumn.implicitHeight + 40
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Grouping
                    Accessible.name: Localizer.L(groupCard.modelData.titleKey)
                    FocusRing {
                        // On the card itself: its content area sizes the card.
                        parent: groupCard
                        target: groupCard
                        gap: -3
                        radius: groupCard.cornerRadius - 3
                    }
                    Column {
                        id: groupColumn
                        width: parent.width
                        spacing: 12
                        Text {
                            text: Localizer.L(groupCard.modelData.titleKey).toUpperCase()
                            textFormat: Text.PlainText
                            color: Theme.current.textTertiary
                            font.pixelSize: 10
                            font.bold: true
                            font.letterSpacing: 1.1
                        }
                        Repeater {
                            model: groupCard.modelData.sections
                            delegate: Row {
                                id: sectionRow
                                required property var modelData
                                objectName: "helpRow-" + modelData.id
                                // An entry read as one: the section and what it does.
                                Accessible.role: Accessible.StaticText
                                Accessible.name: Localizer.format("a11y.figure", [Localizer.L("section." + modelData.id),
                                                                                  Localizer.L("help.f." + modelData.id)])
                                width: groupColumn.width
                                spacing: 12
                                Rectangle {
                                    width: 32
                                    height: 32
                                    radius: 8
                                    color: Qt.rgba(sectionRow.modelData.tint.r, sectionRow.modelData.tint.g,
                                                   sectionRow.modelData.tint.b, 0.16)
                                    Icon {
                                        anchors.centerIn: parent
                                        name: sectionRow.modelData.symbol
                                        size: 14
                                        color: sectionRow.modelData.tint
                                    }
                                }
                                Column {
                                    width: sectionRow.width - 44
                                    spacing: 1
                                    Text {
                                        width: parent.width
                                        text: Localizer.L("section." + sectionRow.modelData.id)
                                        textFormat: Text.PlainText
                                        color: Theme.current.textPrimary
                                        font.pixelSize: Theme.callout
                                        font.weight: Font.DemiBold
                                        wrapMode: Text.Wrap
                                    }
                                    Text {
                                        width: parent.width
                                        text: Localizer.L("help.f." + sectionRow.modelData.id)
                                        textFormat: Text.PlainText
                                        color: Theme.current.textSecondary
                                        font.pixelSize: Theme.caption
                                        wrapMode: Text.Wrap
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        HelpInfoCard {
            width: parent.width
            symbol: "checkmark.shield.fill"
            tint: Theme.success
            title: Localizer.L("help.safety.title")
            body: Localizer.L("help.safety.body")
        }
        HelpInfoCard {
            width: parent.width
            symbol: "brain.head.profile"
            tint: Theme.current.accent2
            title: Localizer.L("help.ai.title")
            body: Localizer.L("help.ai.body")
        }
        HelpInfoCard {
            width: parent.width
            symbol: "hand.raised.fill"
            tint: Theme.indigo
            title: Localizer.L("help.privacy.title")
            body: Localizer.L("help.privacy.body")
        }

        CardBackground {
            id: tipsCard
            width: parent.width
            height: tips.implicitHeight + 40
            activeFocusOnTab: true
            Accessible.role: Accessible.Grouping
            Accessible.name: Localizer.L("help.tips.title")
            Accessible.description: tipKeys.map(key => Localizer.L(key)).join("\n")
            readonly property var tipKeys: ["help.tips.disk", "help.tips.uninstall", "help.tips.window"]
            FocusRing {
                // On the card itself: its content area sizes the card.
                parent: tipsCard
                target: tipsCard
                gap: -3
                radius: tipsCard.cornerRadius - 3
            }
            Column {
                id: tips
                width: parent.width
                spacing: 10
                Row {
                    spacing: 8
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "lightbulb.fill"
                        size: 14
                        color: Theme.warning
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Localizer.L("help.tips.title")
                        textFormat: Text.PlainText
                        color: Theme.current.textPrimary
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                }
                Repeater {
                    model: tipsCard.tipKeys
                    delegate: Row {
                        required property string modelData
                        width: tips.width
                        spacing: 8
                        Text {
                            id: bullet
                            text: "•"
                            textFormat: Text.PlainText
                            color: Theme.warningText
                        }
                        Text {
                            width: parent.width - bullet.width - 8
                            text: Localizer.L(parent.modelData)
                            textFormat: Text.PlainText
                            color: Theme.current.textSecondary
                            font.pixelSize: Theme.caption
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
