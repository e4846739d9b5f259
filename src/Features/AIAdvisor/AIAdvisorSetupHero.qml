pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// What the advisor still needs before it can talk to a model, with the way
// to the settings.
Column {
    id: root
    // The screen hands in its own; the default only lets the part load alone.
    // The screen's own view model; a sub-view never makes one of its own.
    required property AIAdvisorViewModel vm
    property color tint: Theme.current.accent2

    spacing: 20

    AIAdvisorHeroIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: "key.fill"
        tint: root.tint
    }
    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Localizer.L("ai.needsKey.title")
            Accessible.role: Accessible.Heading
            Accessible.name: text
            textFormat: Text.PlainText
            color: Theme.current.textPrimary
            font.family: Theme.roundedFamily
            font.pixelSize: 26
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(460, root.width)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Localizer.L("ai.needsKey.message")
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.pixelSize: Theme.callout
        }
    }
    CardBackground {
        objectName: "setupSteps"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(380, root.width)
        height: rows.implicitHeight + 2 * padding
        padding: 18
        cornerRadius: 18
        // A Tab stop that reads the checklist, each step with its mark.
        tabStop: true
        Accessible.role: Accessible.Grouping
        Accessible.name: Localizer.L("ai.needsKey.title")
        Accessible.description: steps.model.map(step => Localizer.format(step.done ? "a11y.stepDone" : "a11y.stepToDo",
                                                                        [step.text])).join("\n")

        Column {
            id: rows
            width: parent.width
            spacing: 12
            Repeater {
                id: steps
                model: [
                    { text: Localizer.L("ai.setup.enable"), done: root.vm.aiEnabled },
                    { text: root.vm.providerStep, done: root.vm.providerConfigured },
                    { text: Localizer.L("ai.setup.consent"), done: root.vm.aiConsent }
                ]
                delegate: Row {
                    id: setupRow
                    required property var modelData
                    objectName: "setupRow"
                    // A step of the checklist with its mark, read as one line.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: Localizer.format(setupRow.modelData.done ? "a11y.stepDone" : "a11y.stepToDo",
                                                      [setupRow.modelData.text])
                    width: rows.width
                    spacing: 11
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: setupRow.modelData.done ? "checkmark.circle.fill" : "circle"
                        color: setupRow.modelData.done ? Theme.success : Theme.current.textTertiary
                        size: 17
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: setupRow.width - 17 - setupRow.spacing
                        wrapMode: Text.Wrap
                        text: setupRow.modelData.text
                        textFormat: Text.PlainText
                        color: setupRow.modelData.done ? Theme.current.textSecondary : Theme.current.textPrimary
                        font.pixelSize: Theme.callout
                    }
                }
            }
        }
    }
    SecondaryButton {
        anchors.horizontalCenter: parent.horizontalCenter
        objectName: "openSettings"
        text: Localizer.L("ai.needsKey.cta")
        symbol: "gearshape.fill"
        onClicked: root.vm.openSettings()
    }
}
