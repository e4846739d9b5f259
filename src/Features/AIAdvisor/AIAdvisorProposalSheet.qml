pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Nimbral

// Asks before a clean-up the model staged: how much it frees, how many
// items it touches and which kinds. Only the confirm button cleans.
Popup {
    id: root
    // The screen hands in its own; the default only lets the part load alone.
    // The screen's own view model; a sub-view never makes one of its own.
    required property AIAdvisorViewModel vm

    objectName: "proposalSheet"
    // Read with the sheet's question as it opens: what it acts on and how.
    property string accessibleDescription: root.vm.proposalSpoken
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(20, (parent.height - height) / 2) : 0
    width: 460
    padding: 26
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    readonly property var kindLooks: ({
        userCaches: { symbol: "tray.full.fill", color: Theme.current.accent },
        developerJunk: { symbol: "hammer.fill", color: Theme.orange },
        browserData: { symbol: "safari.fill", color: Theme.current.accent2 },
        systemLogs: { symbol: "doc.text.fill", color: Theme.lime },
        trash: { symbol: "trash.fill", color: Theme.current.magenta },
        tempFiles: { symbol: "clock.arrow.circlepath", color: Theme.teal },
        downloads: { symbol: "arrow.down.circle.fill", color: Theme.warning }
    })

    function follow() {
        if (root.vm.hasProposal)
            root.open()
        else
            root.close()
    }
    Component.onCompleted: follow()
    Connections {
        target: root.vm
        function onProposalChanged() { root.follow() }
    }
    // Closed some other way (Escape): the proposal goes without a word.
    onClosed: {
        if (root.vm.hasProposal)
            root.vm.dismissProposal()
    }

    background: Rectangle {
        color: Theme.current.bgBottom
        radius: 14
        border.color: Theme.current.cardStroke
        border.width: 1
    }

    Column {
        spacing: 18

        Row {
            spacing: 12
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "sparkles"
                size: 22
                color: Theme.current.accent2
            }
            Text {
                objectName: "proposalQuestion"
                anchors.verticalCenter: parent.verticalCenter
                width: 460 - 52 - 22 - 12
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
                text: Localizer.L("ai.proposal.title")
                textFormat: Text.PlainText
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: 19
                font.bold: true
            }
        }
        Text {
            objectName: "proposalMessage"
            width: 460 - 52
            wrapMode: Text.Wrap
            text: root.vm.proposalMessage
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.pixelSize: Theme.callout
        }
        Rectangle {
            width: 460 - 52
            height: kinds.height + 24
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.04)
            Column {
                id: kinds
                objectName: "proposalKinds"
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 6
                Repeater {
                    model: root.vm.proposalKinds
                    delegate: Row {
                        id: kindRow
                        required property string modelData
                        readonly property var look: root.kindLooks[modelData]
                        objectName: "kind-" + modelData
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: kindRow.look ? kindRow.look.symbol : ""
                            size: 13
                            color: kindRow.look ? kindRow.look.color : Theme.current.textPrimary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Localizer.L("cat." + kindRow.modelData + ".title")
                            textFormat: Text.PlainText
                            color: Theme.current.textPrimary
                            font.pixelSize: Theme.caption
                        }
                    }
                }
            }
        }
        // Every item the clean-up takes, one row each: Tab reaches the
        // list, the arrows, Page keys, Home and End move through all rows.
        KeyboardListView {
            id: items
            objectName: "proposalItems"
            accessibleName: Localizer.format("ai.proposal.itemCount", [Localizer.L("ai.proposal.items"), count])
            width: 460 - 52
            height: Math.min(contentHeight, 180)
            // Every row is made, in view or not (up to a bound no clean-up
            // nears): a reader counts the rows it is given, and Home and End
            // land on a row that is already one of the list's.
            cacheBuffer: Math.min(count, 2000) * 64
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.vm.proposalItems
            delegate: Item {
                id: itemRow
                required property string name
                required property string location
                required property string sizeText
                required property bool permanent
                required property string spoken
                objectName: "proposalRow"
                width: items.width
                height: itemText.height + 8
                Accessible.role: Accessible.ListItem
                Accessible.name: name
                Accessible.description: spoken
                Accessible.focusable: true
                FocusRing {
                    target: itemRow.ListView.view
                    when: itemRow.ListView.isCurrentItem
                    gap: 0
                    radius: 6
                }
                Column {
                    id: itemText
                    y: 4
                    x: 4
                    width: parent.width - size.implicitWidth - 16
                    Text {
                        width: parent.width
                        elide: Text.ElideMiddle
                        text: itemRow.name
                        textFormat: Text.PlainText
                        color: Theme.current.textPrimary
                        font.pixelSize: Theme.caption
                    }
                    Text {
                        width: parent.width
                        elide: Text.ElideMiddle
                        text: itemRow.location
                        textFormat: Text.PlainText
                        color: Theme.current.textTertiary
                        font.pixelSize: Theme.caption2
                    }
                    Text {
                        objectName: "permanentMark"
                        visible: itemRow.permanent
                        width: parent.width
                        elide: Text.ElideRight
                        text: Localizer.L("ai.proposal.row.permanent")
                        textFormat: Text.PlainText
                        color: Theme.dangerText
                        font.pixelSize: Theme.caption2
                        font.weight: Font.DemiBold
                    }
                }
                Text {
                    id: size
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: itemRow.sizeText
                    textFormat: Text.PlainText
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.caption
                }
            }
        }
        Text {
            width: 460 - 52
            wrapMode: Text.Wrap
            objectName: "proposalNote"
            text: root.vm.proposalNote
            textFormat: Text.PlainText
            color: Theme.current.textTertiary
            font.pixelSize: Theme.caption2
        }
        Item {
            width: 460 - 52
            height: confirm.implicitHeight
            Row {
                anchors.right: parent.right
                spacing: 10
                SecondaryButton {
                    objectName: "cancelProposal"
                    focus: true
                    anchors.verticalCenter: parent.verticalCenter
                    text: Localizer.L("action.cancel")
                    onClicked: root.vm.cancelProposal()
                }
                PrimaryButton {
                    id: confirm
                    objectName: "confirmProposal"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.vm.proposalConfirmText
                    symbol: "trash"
                    gradientColors: [Theme.current.accent, Theme.current.magenta, Theme.current.accent2]
                    glow: Theme.current.accent
                    onClicked: root.vm.confirmProposal()
                }
            }
        }
    }
}
