import QtQuick
import Nimbral
import QtQuick.Layouts

// The strip that says full disk access is missing, with a button to the
// system settings page.
Rectangle {
    id: root

    implicitHeight: row.implicitHeight + 28
    radius: 14
    color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.1)
    border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.35)
    border.width: 1

    RowLayout {
        id: row
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 12

        Icon {
            name: "lock.shield.fill"
            size: 22
            color: Theme.warning
            Layout.alignment: Qt.AlignVCenter
        }
        Column {
            spacing: 2
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Text {
                width: parent.width
                text: Localizer.L("fda.title")
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.callout
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                text: Localizer.L("fda.message")
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.caption
                wrapMode: Text.Wrap
            }
        }
        Item { Layout.minimumWidth: 8 }
        SecondaryButton {
            text: Localizer.L("fda.button")
            Layout.alignment: Qt.AlignVCenter
            onClicked: FullDiskAccess.openSettings()
        }
    }
}
