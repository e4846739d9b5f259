pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// The finished report: summary, anomalies, recommendations and suggested
// actions, each list only when the model gave one, then the reset button.
// Everything the model wrote is shown as plain text or escaped markdown.
Flickable {
    id: root
    // The screen hands in its own; the default only lets the part load alone.
    // The screen's own view model; a sub-view never makes one of its own.
    required property AIAdvisorViewModel vm
    property color tint: Theme.current.accent2
    // What the summary card says: a report with nothing in it is an answer
    // whose findings could not be read, and says so.
    readonly property string summaryShown:
        vm.summary.length > 0 || vm.anomalies.length > 0 || vm.recommendations.length > 0
        || vm.suggestedActions.length > 0 ? vm.summary : Localizer.L("ai.error.parse")

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: width
    contentHeight: column.height + 36

    // The keys reach every card of the report: one reached above or below
    // the fold scrolls into view.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: {
        let item = focusedItem
        while (item && item !== column)
            item = item.parent
        if (!item)
            return
        const top = focusedItem.mapToItem(column, 0, 0).y
        if (top < contentY)
            contentY = Math.max(0, top - 12)
        else if (top + focusedItem.height > contentY + height)
            contentY = Math.min(contentHeight - height, top + focusedItem.height - height + 12)
    }
    // The summary takes the keys when the report arrives with no control
    // holding them (the button that asked for it went).
    function takeKeys() {
        summaryCard.forceActiveFocus(Qt.TabFocusReason)
    }

    function severityColor(severity) {
        if (severity === "critical")
            return Theme.danger
        if (severity === "warning")
            return Theme.warning
        return Theme.current.accent2
    }

    Column {
        id: column
        x: 32
        width: root.width - 64
        spacing: 14

        // Summary.
        CardBackground {
            id: summaryCard
            objectName: "summaryCard"
            width: column.width
            height: Math.max(44, summaryText.height) + 2 * padding
            padding: 20
            cornerRadius: 18
            // What the model wrote is reached by Tab and read.
            activeFocusOnTab: true
            Accessible.role: Accessible.Grouping
            Accessible.name: Localizer.L("ai.summary")
            Accessible.description: root.summaryShown
            FocusRing {
                parent: summaryCard
                target: summaryCard
                gap: -3
                radius: summaryCard.cornerRadius - 3
            }

            GradientFill {
                width: 44
                height: 44
                radius: 12
                colors: [Theme.blended(root.tint, 0.15, "white"), Theme.current.accent]
                Icon {
                    anchors.centerIn: parent
                    name: "sparkles"
                    size: 20
                    color: "white"
                }
            }
            MarkdownText {
                id: summaryText
                objectName: "summaryText"
                x: 44 + 14
                width: parent.width - x
                text: root.summaryShown
                color: Theme.current.textPrimary
            }
        }

        AIAdvisorSectionHeader {
            visible: root.vm.anomalies.length > 0
            title: Localizer.L("ai.anomalies")
            symbol: "waveform.path.ecg"
            tint: root.tint
        }
        Repeater {
            model: root.vm.anomalies
            delegate: CardBackground {
                id: anomalyCard
                required property var modelData
                readonly property color severityColor: root.severityColor(modelData.severity)
                objectName: "anomalyCard"
                width: column.width
                height: Math.max(15, anomalyText.height) + 2 * padding
                padding: 16
                cornerRadius: 18
                activeFocusOnTab: true
                Accessible.role: Accessible.Grouping
                Accessible.name: modelData.title
                Accessible.description: modelData.metric.length > 0
                                        ? Localizer.format("a11y.figure", [modelData.metric, modelData.evidence])
                                        : modelData.evidence
                FocusRing {
                    parent: anomalyCard
                    target: anomalyCard
                    gap: -3
                    radius: anomalyCard.cornerRadius - 3
                }

                Rectangle {
                    y: 6
                    width: 9
                    height: 9
                    radius: 4.5
                    color: anomalyCard.severityColor
                }
                Column {
                    id: anomalyText
                    x: 9 + 12
                    width: parent.width - x
                    spacing: 4
                    Item {
                        width: parent.width
                        height: Math.max(anomalyTitle.implicitHeight, metricPill.visible ? metricPill.implicitHeight : 0)
                        Text {
                            id: anomalyTitle
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - (metricPill.visible ? metricPill.implicitWidth + 8 : 0)
                            wrapMode: Text.Wrap
                            text: anomalyCard.modelData.title
                            textFormat: Text.PlainText
                            color: Theme.current.textPrimary
                            font.family: Theme.roundedFamily
                            font.pixelSize: Theme.body
                            font.weight: Font.DemiBold
                        }
                        Pill {
                            id: metricPill
                            objectName: "metricPill"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: anomalyCard.modelData.metric.length > 0
                            text: anomalyCard.modelData.metric
                            color: anomalyCard.severityColor
                        }
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: anomalyCard.modelData.evidence
                        textFormat: Text.PlainText
                        color: Theme.current.textSecondary
                        font.pixelSize: Theme.caption
                    }
                }
            }
        }

        AIAdvisorSectionHeader {
            visible: root.vm.recommendations.length > 0
            title: Localizer.L("ai.recommendations")
            symbol: "checklist"
            tint: root.tint
        }
        Repeater {
            model: root.vm.recommendations
            delegate: CardBackground {
                id: recCard
                required property var modelData
                readonly property color severityColor: root.severityColor(modelData.severity)
                objectName: "recommendationRow"
                width: column.width
                height: Math.max(36, recText.height) + 2 * padding
                padding: 14
                cornerRadius: 18
                activeFocusOnTab: true
                Accessible.role: Accessible.Grouping
                Accessible.name: modelData.title
                Accessible.description: modelData.detail
                FocusRing {
                    parent: recCard
                    target: recCard
                    gap: -3
                    radius: recCard.cornerRadius - 3
                }

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    radius: 9
                    color: Theme.withAlpha(recCard.severityColor, 0.16)
                    Icon {
                        anchors.centerIn: parent
                        name: "lightbulb.fill"
                        size: 15
                        color: recCard.severityColor
                    }
                }
                Column {
                    id: recText
                    anchors.verticalCenter: parent.verticalCenter
                    x: 36 + 14
                    width: parent.width - x - (openButton.visible ? openButton.width + 8 : 8)
                    spacing: 2
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: recCard.modelData.title
                        textFormat: Text.PlainText
                        color: Theme.current.textPrimary
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.body
                        font.weight: Font.DemiBold
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: recCard.modelData.detail
                        textFormat: Text.PlainText
                        color: Theme.current.textSecondary
                        font.pixelSize: Theme.caption
                    }
                }
                Text {
                    id: openButton
                    objectName: "openSection"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: recCard.modelData.section.length > 0
                    text: Localizer.L("dash.action.open")
                    textFormat: Text.PlainText
                    color: Theme.current.accent2
                    font.pixelSize: Theme.caption
                    font.weight: Font.DemiBold
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.vm.openSection(recCard.modelData.section)
                    }
                    PressableArea {
                        anchors.margins: -4
                        // "Open" alone says nothing of where it goes.
                        name: recCard.modelData.section.length > 0
                              ? Localizer.format("a11y.action", [openButton.text,
                                                                 Localizer.L("section." + recCard.modelData.section)])
                              : openButton.text
                        enabled: openButton.visible
                        onActivated: root.vm.openSection(recCard.modelData.section)
                    }
                }
            }
        }

        AIAdvisorSectionHeader {
            visible: root.vm.suggestedActions.length > 0
            title: Localizer.L("ai.suggested")
            symbol: "arrow.forward.circle"
            tint: root.tint
        }
        Column {
            objectName: "flowActions"
            visible: root.vm.suggestedActions.length > 0
            width: column.width
            spacing: 8
            Repeater {
                model: root.vm.suggestedActions
                delegate: Rectangle {
                    id: action
                    required property var modelData
                    readonly property bool enabled: modelData.section.length > 0
                    objectName: "suggestedAction"
                    width: column.width
                    height: actionRow.height + 20
                    radius: 11
                    color: Qt.rgba(1, 1, 1, 0.06)
                    opacity: enabled ? 1 : 0.45

                    Row {
                        id: actionRow
                        x: 14
                        y: 10
                        width: parent.width - 28
                        spacing: 10
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow.forward.circle.fill"
                            size: 16
                            color: Theme.current.accent2
                        }
                        Column {
                            width: actionRow.width - 26
                            spacing: 1
                            Text {
                                width: parent.width
                                wrapMode: Text.Wrap
                                text: action.modelData.title
                                textFormat: Text.PlainText
                                color: Theme.current.textPrimary
                                font.pixelSize: Theme.callout
                                font.weight: Font.DemiBold
                            }
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                text: action.modelData.rationale
                                textFormat: Text.PlainText
                                color: Theme.current.textTertiary
                                font.pixelSize: Theme.caption2
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: action.enabled
                        cursorShape: action.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: root.vm.openSection(action.modelData.section)
                    }
                    PressableArea {
                        name: action.modelData.title
                        Accessible.description: action.modelData.rationale
                        enabled: action.enabled
                        ringRadius: 12
                        onActivated: root.vm.openSection(action.modelData.section)
                    }
                }
            }
        }

        Item {
            width: column.width
            height: resetButton.implicitHeight + 4
            SecondaryButton {
                id: resetButton
                objectName: "resetReport"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                text: Localizer.L("ai.reanalyze")
                symbol: "arrow.clockwise"
                onClicked: root.vm.resetReport()
            }
        }
    }
}
