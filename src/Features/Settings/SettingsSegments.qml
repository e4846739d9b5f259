pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Nimbral

// A segmented picker: equal segments, the chosen one filled with the tint.
Rectangle {
    id: picker
    // [{ value, label }], optionally { available: false, reason } for a
    // choice shown but not offered, and { note } for what choosing it does
    property var options: []
    // What a screen reader says of the group with each of its choices.
    property string radioGroupName
    property string radioGroupDescription
    property string current
    property color tint: Theme.current.accent
    signal chosen(string value)

    implicitHeight: 30
    radius: 8
    color: Theme.withAlpha(Theme.current.textPrimary, 0.08)

    Row {
        anchors.fill: parent
        anchors.margins: 2
        Repeater {
            model: picker.options
            delegate: AbstractButton {
                id: segment
                required property var modelData
                objectName: "segment-" + modelData.value
                width: (picker.width - 4) / picker.options.length
                height: picker.height - 4
                checked: picker.current === modelData.value
                enabled: segment.modelData.available !== false
                onClicked: picker.chosen(modelData.value)
                text: modelData.label
                // Qt resets a control's role set here; this one it keeps.
                readonly property int accessibleRole: Accessible.RadioButton
                Accessible.role: Accessible.RadioButton
                Accessible.name: text
                Accessible.description: [segment.modelData.reason, segment.modelData.note]
                                        .filter(t => t !== undefined && t.length > 0).join(" ")
                Accessible.checkable: true
                Accessible.checked: checked
                background: Rectangle {
                    radius: 6
                    color: segment.checked ? picker.tint : "transparent"
                    // On the chosen segment the ring lies inside the fill, in
                    // a colour that stands out from it.
                    FocusRing {
                        target: segment
                        gap: segment.checked ? -2 : 1
                        radius: segment.checked ? 4 : 7
                        border.color: segment.checked ? Theme.focusRingOn(picker.tint) : Theme.current.focusRing
                    }
                }
                contentItem: Text {
                    text: segment.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    color: segment.checked ? Theme.inkOnGradient([picker.tint]) : segment.enabled ? Theme.current.textPrimary : Theme.current.textTertiary
                    font.pixelSize: Theme.callout
                    font.weight: segment.checked ? Font.DemiBold : Font.Normal
                }
            }
        }
    }
}
