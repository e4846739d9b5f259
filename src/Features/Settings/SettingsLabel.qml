import QtQuick
import Nimbral

// A title with an optional detail line; both wrap and are never cut.
Column {
    property string title
    property string detail
    spacing: 2
    Text {
        width: parent.width
        text: parent.title
        textFormat: Text.PlainText
        color: Theme.current.textPrimary
        font.pixelSize: Theme.callout
        wrapMode: Text.Wrap
    }
    Text {
        width: parent.width
        visible: parent.detail.length > 0
        text: parent.detail
        textFormat: Text.PlainText
        color: Theme.current.textSecondary
        font.pixelSize: Theme.caption
        wrapMode: Text.Wrap
    }
}
