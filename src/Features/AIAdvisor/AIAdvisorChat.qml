pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Nimbral

// The chat with the advisor: the transcript, a line that tells what the
// agent is doing while a reply is pending, and the input bar. Replies are
// outside input: drawn as escaped markdown, user text as plain text.
Item {
    id: root
    // The screen hands in its own; the default only lets the part load alone.
    // The screen's own view model; a sub-view never makes one of its own.
    required property AIAdvisorViewModel vm
    property color tint: Theme.current.accent2

    AIAdvisorHeroFrame {
        anchors.fill: parent
        visible: !root.vm.isReady
        AIAdvisorSetupHero {
            width: parent.width
            vm: root.vm
            tint: root.tint
        }
    }

    // The message that says what a confirmed clean-up did, until it is told.
    property int outcomeIndex: -1
    // The clean-up's outcome goes with the keys (tellOutcome), never also
    // in the words said below.
    property int outcomeAt: -1
    Connections {
        target: root.vm
        function onProposalCleaned() {
            root.outcomeIndex = root.vm.messages.count - 1
            root.outcomeAt = root.outcomeIndex
        }
    }

    // Every answer of the advisor (a reply, a hint, a failure, a clean-up
    // cancelled) is said once as it arrives, while the keys are on this
    // screen: they stay in the input, where nothing else would tell of it.
    property int toldCount: 0
    Component.onCompleted: toldCount = root.vm.messages.count
    Timer {
        id: answered
        interval: 0
        onTriggered: {
            const from = root.toldCount
            const count = root.vm.messages.count
            root.toldCount = count
            const skip = root.outcomeAt
            root.outcomeAt = -1
            if (count <= from)
                return
            const words = root.vm.messages.assistantText(from, skip)
            if (words.length > 0 && !ScreenReader.keysAway(root))
                answerSaid.say(words)
        }
    }
    Announcement {
        id: answerSaid
        objectName: "answerSaid"
    }
    // Heard once, with the control that has the keys; when the keys went
    // with the sheet, the input takes them.
    property Item toldTo: null
    function tellOutcome(bubble) {
        root.outcomeIndex = -1
        let focused = root.Window.activeFocusItem
        const live = focused !== null && focused.visible && focused.enabled && focused !== root.Window.contentItem
        if (!live)
            focused = textArea
        ScreenReader.handOn(bubble, focused)
        root.toldTo = focused
        if (!live)
            focused.forceActiveFocus(Qt.OtherFocusReason)
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            if (root.toldTo !== null && root.Window.activeFocusItem !== root.toldTo) {
                ScreenReader.letGo(root.toldTo)
                root.toldTo = null
            }
        }
    }

    Item {
        anchors.fill: parent
        visible: root.vm.isReady

        KeyboardListView {
            id: list
            objectName: "chatList"
            accessibleName: Localizer.L("ai.tab.chat")
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: inputBar.top
            anchors.bottomMargin: 12 + thinking.height
            clip: true
            spacing: 12
            topMargin: 4
            boundsBehavior: Flickable.StopAtBounds
            model: root.vm.messages

            // Only a new message scrolls, with a short glide to the end.
            function scrollToEnd() {
                const from = contentY
                positionViewAtEnd()
                const to = contentY
                if (to === from)
                    return
                contentY = from
                glide.from = from
                glide.to = to
                glide.restart()
            }
            NumberAnimation {
                id: glide
                target: list
                property: "contentY"
                duration: 250
                easing.type: Easing.InOutQuad
            }
            // Counted from the first appearance on, which does not scroll.
            property int seenCount: -1
            Component.onCompleted: seenCount = count
            onCountChanged: {
                answered.restart()
                if (seenCount >= 0 && count !== seenCount) {
                    seenCount = count
                    scrollSoon.restart()
                }
            }
            Timer {
                id: scrollSoon
                interval: 0
                onTriggered: list.scrollToEnd()
            }

            Connections {
                target: root.vm
                function onRespondingChanged() {
                    if (root.vm.isResponding)
                        scrollSoon.restart()
                }
            }

            delegate: Item {
                id: bubble
                required property int index
                required property string text
                required property bool isUser
                // The outcome of a confirmed clean-up is heard as it arrives.
                Connections {
                    target: root
                    function onOutcomeIndexChanged() {
                        if (bubble.index === root.outcomeIndex)
                            root.tellOutcome(bubble)
                    }
                }
                Component.onCompleted: if (index === root.outcomeIndex) root.tellOutcome(bubble)
                readonly property real room: width - 40
                objectName: isUser ? "userBubble" : "assistantBubble"
                Accessible.role: Accessible.ListItem
                Accessible.name: text
                Accessible.description: Localizer.L(isUser ? "a11y.you" : "a11y.advisor")
                Accessible.focusable: true
                FocusRing {
                    target: bubble.ListView.view
                    when: bubble.ListView.isCurrentItem
                    radius: 14
                }
                x: 32
                width: list.width - 64
                height: box.height

                // The widest line of the message, to fit short bubbles.
                Text {
                    id: natural
                    visible: false
                    text: bubble.text
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.body
                }

                GradientFill {
                    id: box
                    x: bubble.isUser ? bubble.width - width : 0
                    width: Math.min(bubble.room, natural.implicitWidth + 28 + (bubble.isUser ? 0 : 20))
                    height: (bubble.isUser ? userText.height : reply.height) + 20
                    radius: 14
                    colors: bubble.isUser
                            ? [Theme.blended(Theme.current.accent2, 0.1, "black"), Theme.blended(Theme.current.accent, 0.1, "black")]
                            : [Qt.rgba(1, 1, 1, 0.06), Qt.rgba(1, 1, 1, 0.06)]
                    borderColor: bubble.isUser ? "transparent" : Theme.current.cardStroke
                    borderWidth: bubble.isUser ? 0 : 1

                    Text {
                        id: userText
                        objectName: "userText"
                        visible: bubble.isUser
                        x: 14
                        y: 10
                        width: box.width - 28
                        wrapMode: Text.Wrap
                        text: bubble.isUser ? bubble.text : ""
                        textFormat: Text.PlainText
                        color: Theme.inkOnGradient(box.colors)
                        font.pixelSize: Theme.body
                    }
                    MarkdownText {
                        id: reply
                        visible: !bubble.isUser
                        x: 14
                        y: 10
                        width: box.width - 28
                        text: bubble.isUser ? "" : bubble.text
                        color: Theme.current.textPrimary
                    }
                }
            }
        }

        // Shown in place of the transcript until the first message.
        Column {
            id: intro
            objectName: "chatIntro"
            visible: root.vm.messages.count === 0
            x: 32
            y: 4
            width: parent.width - 64
            spacing: 10
            Row {
                spacing: 10
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "bubble.left.and.text.bubble.right.fill"
                    size: 18
                    color: Theme.current.accent2
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Localizer.L("ai.chat.intro.title")
                    textFormat: Text.PlainText
                    color: Theme.current.textPrimary
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                }
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: Localizer.L("ai.chat.intro.message")
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.callout
            }
        }

        // What the agent is doing while a reply is pending: right under the
        // last message, following the conversation down to the input bar.
        Row {
            id: thinking
            objectName: "chatThinking"
            visible: root.vm.isResponding
            x: 32
            y: Math.min(list.y + list.contentHeight - list.contentY + list.spacing, list.y + list.height + 4)
            height: visible ? 16 + 8 : 0
            spacing: 8
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                padding: 0
                running: thinking.visible
                // The style draws it in the palette's dark shade, which a dark theme hides.
                palette.dark: Theme.current.accent
            }
            Text {
                objectName: "chatStep"
                anchors.verticalCenter: parent.verticalCenter
                text: root.vm.chatStep.length > 0 ? root.vm.chatStep : Localizer.L("ai.step.investigating")
                textFormat: Text.PlainText
                color: Theme.current.textSecondary
                font.pixelSize: Theme.caption
            }
        }

        Item {
            id: inputBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: field.height + 8 + 20

            Rectangle {
                id: field
                x: 32
                y: 8
                width: parent.width - 64 - 10 - 40
                height: Math.max(editor.height, 20) + 20
                radius: 12
                color: Qt.rgba(1, 1, 1, 0.06)
                border.color: Theme.current.cardStroke
                border.width: 1

                Flickable {
                    id: editor
                    x: 14
                    y: 10
                    width: parent.width - 28 - (clearButton.visible ? clearButton.width + 8 : 0)
                    // One to four lines; beyond that the text scrolls.
                    height: Math.min(textArea.implicitHeight, 4 * textArea.lineHeight + textArea.topPadding + textArea.bottomPadding)
                    clip: true
                    contentWidth: width
                    contentHeight: textArea.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds

                    TextArea.flickable: TextArea {
                        id: textArea
                        objectName: "chatInput"
                        readonly property real lineHeight: textArea.font.pixelSize * 1.3
                        padding: 0
                        background: null
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        Accessible.name: Localizer.L("ai.chat.placeholder")
                        placeholderText: Localizer.L("ai.chat.placeholder")
                        placeholderTextColor: Theme.current.textTertiary
                        color: Theme.current.textPrimary
                        selectionColor: Theme.current.accent
                        font.pixelSize: Theme.body
                        text: root.vm.input
                        onTextChanged: root.vm.input = text
                        // Shift+Return breaks the line; Return and Enter send,
                        // once the key is handled, so nothing of it stays behind.
                        Keys.onReturnPressed: event => textArea.sendFromKey(event)
                        Keys.onEnterPressed: event => textArea.sendFromKey(event)
                        // Tab moves on, as from any other field; Ctrl+Tab
                        // types a tab character for whoever wants one.
                        Keys.onPressed: event => {
                            if (event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab)
                                return
                            event.accepted = true
                            if (event.key === Qt.Key_Tab && (event.modifiers & Qt.ControlModifier)) {
                                textArea.insert(textArea.cursorPosition, "\t")
                                return
                            }
                            const next = textArea.nextItemInFocusChain(event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier))
                            if (next)
                                next.forceActiveFocus(event.key === Qt.Key_Tab ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                        }
                        function sendFromKey(event) {
                            if (event.modifiers & Qt.ShiftModifier) {
                                event.accepted = false
                                return
                            }
                            event.accepted = true
                            Qt.callLater(() => root.vm.send())
                        }
                    }
                }
                Icon {
                    id: clearButton
                    objectName: "clearChat"
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.vm.messages.count > 0
                    name: "trash"
                    size: 16
                    color: Theme.current.textTertiary
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.vm.clearChat()
                    }
                    PressableArea {
                        anchors.margins: -6
                        name: Localizer.L("a11y.clearChat")
                        enabled: clearButton.visible
                        ringRadius: 8
                        onActivated: root.vm.clearChat()
                    }
                }
            }

            Item {
                id: sendButton
                objectName: "sendButton"
                anchors.right: parent.right
                anchors.rightMargin: 32
                anchors.verticalCenter: field.verticalCenter
                width: 40
                height: 40
                enabled: root.vm.canSend
                opacity: enabled ? 1 : 0.4

                GradientFill {
                    anchors.fill: parent
                    radius: 20
                    colors: [Theme.blended(root.tint, 0.1, "white"), Theme.current.accent]
                }
                Icon {
                    anchors.centerIn: parent
                    objectName: "sendSymbol"
                    name: root.vm.isResponding ? "stop.fill" : "arrow.up"
                    size: 16
                    color: "white"
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.vm.isResponding ? root.vm.cancelChat() : root.vm.send()
                }
                PressableArea {
                    name: Localizer.L(root.vm.isResponding ? "a11y.stopReply" : "a11y.send")
                    enabled: sendButton.enabled
                    ringRadius: 22
                    onActivated: root.vm.isResponding ? root.vm.cancelChat() : root.vm.send()
                }
            }
        }
    }
}
