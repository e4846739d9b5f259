pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// The advisor's Markdown subset, one row per non-blank line. Inline styling
// comes from MarkdownRows as escaped rich text; only web links open, and
// only on a click.
Column {
    id: root
    property string text
    property color color: Theme.current.textPrimary

    spacing: 6

    Repeater {
        model: MarkdownRows.rows(root.text)

        delegate: Item {
            id: row
            required property var modelData
            readonly property bool isItem: modelData.kind === "bullet" || modelData.kind === "ordered"
            readonly property bool isHeading: modelData.kind === "heading"
            readonly property bool isNotice: modelData.kind === "notice"

            width: root.width
            height: content.height + (isHeading && !modelData.continued ? 2 : 0)

            Text {
                id: mark
                // A long item's further rows keep its indent, without a mark.
                opacity: row.isItem && !row.modelData.continued ? 1 : 0
                y: content.y
                text: row.modelData.kind === "ordered" ? row.modelData.marker + "." : "\u2022"
                textFormat: Text.PlainText
                color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.7 * root.color.a)
                font.family: row.modelData.kind === "ordered" ? Theme.monoFamily : Theme.systemFamily
            }
            Text {
                id: content
                x: row.isItem ? mark.width + 8 : 0
                y: row.isHeading && !row.modelData.continued ? 2 : 0
                width: row.width - x
                // Rich text ignores linkColor: links take the text colour by style.
                text: row.modelData.html.replace(/<a href=/g, "<a style=\"color:" + root.color + "\" href=")
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                color: row.isNotice ? mark.color : root.color
                font.italic: row.isNotice
                linkColor: root.color
                font.family: row.isHeading ? Theme.roundedFamily : Theme.systemFamily
                font.bold: row.isHeading
                font.pixelSize: row.isHeading ? (row.modelData.level === 1 ? Theme.headline : Theme.subheadline)
                                              : Theme.body
                onLinkActivated: link => MarkdownRows.openLink(link)
            }
        }
    }
}
