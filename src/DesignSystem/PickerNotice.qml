import QtQuick
import QtQuick.Controls.Basic
import Nimbral

// Opens a file or folder picker, or, when the pickers cannot be built on
// this machine, says so over the screen instead of opening nothing.
Popup {
    id: root
    objectName: "pickerNotice"

    // Opens `dialog` when the pickers work; otherwise shows this notice.
    function openPicker(dialog) {
        if (Pickers.available()) {
            // The keyboard goes back to the control that opened the picker.
            const opener = root.parent ? root.parent.Window.activeFocusItem : null
            const giveBack = () => {
                dialog.accepted.disconnect(giveBack)
                dialog.rejected.disconnect(giveBack)
                Qt.callLater(() => {
                    if (opener && opener.visible)
                        opener.forceActiveFocus(Qt.TabFocusReason)
                })
            }
            dialog.accepted.connect(giveBack)
            dialog.rejected.connect(giveBack)
            dialog.open()
            Pickers.fitLook(root.parent ? root.parent.Window.window : null)
        } else
            root.open()
    }

    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(24, (parent.height - height) / 2) : 0
    width: Math.min(420, (parent ? parent.width : 480) - 64)
    modal: true
    padding: 22
    background: Rectangle {
        radius: 16
        color: Theme.blended(Theme.current.bgBottom, 0.12, "white")
        border.color: Theme.current.cardStroke
    }
    contentItem: Column {
        spacing: 12
        Row {
            width: parent.width
            spacing: 10
            Icon {
                name: "exclamationmark.triangle.fill"
                size: 20
                color: Theme.warningText
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                width: parent.width - 20 - 10
                text: Localizer.L("picker.failed.title")
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.pixelSize: Theme.headline + 2
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
        }
        Text {
            objectName: "pickerNoticeMessage"
            width: parent.width
            text: Localizer.L("picker.failed.message")
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.pixelSize: Theme.callout
            wrapMode: Text.Wrap
        }
        SecondaryButton {
            objectName: "pickerNoticeClose"
            anchors.right: parent.right
            text: Localizer.L("picker.failed.close")
            onClicked: root.close()
        }
    }
}
