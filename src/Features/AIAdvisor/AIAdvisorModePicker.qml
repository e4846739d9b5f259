pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// The two-way switch between the report and the chat.
Rectangle {
    id: root
    property string mode: "report"
    signal picked(string name)
    // What a screen reader says of the group with each of its choices.
    readonly property string radioGroupName: Localizer.L("ai.tabs")
    readonly property string radioGroupDescription: Localizer.L("ai.tabs.detail")

    width: 220
    height: 30
    radius: height / 2
    color: Theme.current.overlayWeak
    border.color: Theme.current.cardStroke
    border.width: 1

    Row {
        anchors.fill: parent
        anchors.margins: 2
        Repeater {
            model: [
                { mode: "report", label: Localizer.L("ai.tab.report") },
                { mode: "chat", label: Localizer.L("ai.tab.chat") }
            ]
            delegate: Rectangle {
                id: segment
                required property var modelData
                readonly property bool selected: root.mode === modelData.mode
                objectName: "mode-" + modelData.mode
                width: (root.width - 4) / 2
                height: root.height - 4
                radius: height / 2
                color: selected ? Theme.current.overlayStrong : "transparent"
                Text {
                    anchors.centerIn: parent
                    width: parent.width - 12
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: segment.modelData.label
                    textFormat: Text.PlainText
                    color: segment.selected ? Theme.current.textPrimary : Theme.current.textSecondary
                    font.pixelSize: Theme.callout
                    font.weight: segment.selected ? Font.DemiBold : Font.Normal
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.picked(segment.modelData.mode)
                }
                PressableArea {
                    name: segment.modelData.label
                    role: Accessible.RadioButton
                    checkable: true
                    checked: segment.selected
                    ringRadius: height / 2 + 2
                    onActivated: root.picked(segment.modelData.mode)
                }
            }
        }
    }
}
