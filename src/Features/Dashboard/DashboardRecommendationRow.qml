import QtQuick
import QtQuick.Layouts
import Nimbral

// One recommendation: its tile in the severity colour, title and detail, and
// a button when it names a section to open.
CardBackground {
    id: root
    property string title
    property string detail
    property string systemImage
    property color tone: Theme.current.accent2
    property string actionTitle
    // The section the button opens; none without one.
    property string actionSection
    signal action(string section)
    // The keys are on the card or its button.
    readonly property bool keysOn: root.activeFocus || actionButton.activeFocus

    implicitHeight: row.implicitHeight + 2 * padding

    // A Tab stop of its own, so its title and words are heard before its
    // button, as the advisor's cards are.
    tabStop: true
    Accessible.role: Accessible.Grouping
    Accessible.name: root.title
    Accessible.description: root.detail

    RowLayout {
        id: row
        width: root.width - 2 * root.padding
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 42
            Layout.preferredHeight: 42
            Layout.alignment: Qt.AlignVCenter
            radius: 11
            color: Qt.rgba(root.tone.r, root.tone.g, root.tone.b, 0.16)
            border.width: 1
            border.color: Qt.rgba(root.tone.r, root.tone.g, root.tone.b, 0.25)
            Icon {
                anchors.centerIn: parent
                name: root.systemImage
                size: 17
                color: root.tone
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 3
            Text {
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.subheadline + 1
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                text: root.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.current.textSecondary
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.caption
            }
        }
        SecondaryButton {
            id: actionButton
            objectName: "recommendationAction"
            Layout.leftMargin: 8
            Layout.alignment: Qt.AlignVCenter
            visible: root.actionSection.length > 0
            text: root.actionTitle
            onClicked: root.action(root.actionSection)
        }
    }
}
