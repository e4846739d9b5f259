import QtQuick
import QtQuick.Layouts
import Nimbral

// Before a scan: what the screen does, the folder and the minimum size to
// search with, and the scan button.
Item {
    id: root
    property string folderPath
    // Why the chooser's last answer was not taken, under the folder row.
    property string folderNote
    property double minSizeMB: 1
    property color tint: Theme.teal
    // `opener` is the button, which gets the keyboard back.
    signal changeFolder(Item opener)
    // After the chooser: a refused answer is said on the button that opened it.
    function sayFolderNote() {
        if (folderNote !== "")
            ScreenReader.handOn(folderNoteText, changeFolderButton)
    }
    signal minSizeMoved(double value)
    signal scanRequested()

    readonly property var grad: [Theme.teal, Theme.current.accent2]
    // Whole megabytes, cut toward zero, as the size line shows them.
    readonly property int wholeMB: Math.trunc(minSizeMB)

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 460)
        spacing: 24

        Item {
            width: 210
            height: 210
            anchors.horizontalCenter: parent.horizontalCenter
            Halo {
                anchors.fill: parent
                radius: 120
                color: Theme.withAlpha(Theme.teal, 0.28)
            }
            Icon {
                anchors.centerIn: parent
                name: "doc.on.doc.fill"
                size: 62
                gradient: root.grad
            }
        }

        Column {
            width: parent.width
            spacing: 8
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: Localizer.L("dup.hero.title")
                Accessible.role: Accessible.Heading
                Accessible.name: text
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: 30
                font.bold: true
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: Localizer.L("dup.hero.detail")
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.callout
                wrapMode: Text.Wrap
            }
        }

        CardBackground {
            id: settings
            width: parent.width
            height: settingsColumn.implicitHeight + 2 * padding
            padding: 20

            ColumnLayout {
                id: settingsColumn
                width: settings.width - 2 * settings.padding
                spacing: 14

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Icon {
                        name: "folder.fill"
                        size: Theme.body
                        color: root.tint
                    }
                    Text {
                        objectName: "folderPath"
                        Layout.fillWidth: true
                        text: root.folderPath
                        textFormat: Text.PlainText
                        color: Theme.current.textSecondary
                        font.pixelSize: Theme.callout
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                    }
                    SecondaryButton {
                        id: changeFolderButton
                        objectName: "changeFolderButton"
                        text: Localizer.L("action.change")
                        Accessible.name: Localizer.L("a11y.changeScanFolder")
                        Accessible.description: root.folderPath
                        onClicked: root.changeFolder(changeFolderButton)
                    }
                }
                Text {
                    id: folderNoteText
                    objectName: "folderNote"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: root.folderNote
                    textFormat: Text.PlainText
                    color: Theme.warningText
                    font.pixelSize: Theme.caption
                    wrapMode: Text.Wrap
                }
                Text {
                    Layout.fillWidth: true
                    text: Localizer.format("dup.minSize", [root.wholeMB])
                    textFormat: Text.PlainText
                    color: Theme.current.textPrimary
                    font.pixelSize: Theme.callout
                    font.weight: Font.Medium
                }
                AppSlider {
                    objectName: "minSizeSlider"
                    label: Localizer.format("dup.minSize", [root.wholeMB])
                    Layout.fillWidth: true
                    from: 1
                    to: 500
                    stepSize: 1
                    value: root.minSizeMB
                    tint: root.tint
                    onMoved: root.minSizeMoved(value)
                }
            }
        }

        PrimaryButton {
            objectName: "scanButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Localizer.L("dup.cta")
            symbol: "magnifyingglass"
            gradientColors: root.grad
            glow: Theme.teal
            onClicked: root.scanRequested()
        }
    }
}
