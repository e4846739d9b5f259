import QtQuick
import QtQuick.Layouts
import Nimbral

// A removal waits because the app's state folder cannot be used: the strip
// names the folder and what is wrong with it, and offers Cancel (Escape
// too), which ends that removal before it touched anything (one queued
// behind it goes on); then it says so until put away.
Rectangle {
    id: root
    objectName: "stateFolderWait"
    // Off where the window has an Escape of its own that decides.
    property bool escapeCancels: true

    visible: RemovalWait.waiting || RemovalWait.cancelled
    implicitHeight: visible ? row.implicitHeight + 24 : 0
    radius: 14
    color: Theme.current.bgTop
    border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.55)
    border.width: 1

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.12)
    }

    RowLayout {
        id: row
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10

        Icon {
            name: "exclamationmark.triangle.fill"
            size: 20
            color: Theme.warning
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "stateFolderWaitText"
            text: RemovalWait.text
            textFormat: Text.PlainText
            color: Theme.current.textPrimary
            font.pixelSize: Theme.caption
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        SecondaryButton {
            objectName: "stateFolderWaitCancel"
            text: Localizer.L(RemovalWait.waiting ? "action.cancel" : "action.close")
            // What Cancel ends, with the folder and what is wrong with it.
            Accessible.description: RemovalWait.waiting
                                    ? Localizer.L("clean.waiting.cancel.spoken") + "\n" + RemovalWait.text : ""
            Layout.alignment: Qt.AlignVCenter
            onClicked: RemovalWait.waiting ? RemovalWait.cancel() : RemovalWait.dismiss()
        }
    }

    // The strip shows and changes where the keys are not: what it says is
    // told as it begins to wait and as the wait is cancelled, once, by the
    // window the user is in (the main window and the tray panel both hold
    // a strip).
    Announcement {
        id: said
        objectName: "stateFolderWaitSaid"
    }
    // After the change's other handlers: the strip shows first.
    Timer {
        id: tellSoon
        interval: 0
        onTriggered: root.tell()
    }
    function tell() {
        if (root.Window.active && RemovalWait.text.length > 0)
            said.say(RemovalWait.text)
    }
    Connections {
        target: RemovalWait
        // What was shown before the change (no bindings: they would follow
        // the change before this handler sees it).
        property bool wasWaiting
        property bool wasCancelled
        Component.onCompleted: {
            wasWaiting = RemovalWait.waiting
            wasCancelled = RemovalWait.cancelled
        }
        function onChanged() {
            if ((RemovalWait.waiting && !wasWaiting) || (RemovalWait.cancelled && !wasCancelled))
                tellSoon.restart()
            wasWaiting = RemovalWait.waiting
            wasCancelled = RemovalWait.cancelled
        }
    }

    Shortcut {
        sequence: "Escape"
        enabled: root.visible && root.escapeCancels
        onActivated: RemovalWait.waiting ? RemovalWait.cancel() : RemovalWait.dismiss()
    }
}
