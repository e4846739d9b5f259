import QtQuick
import Nimbral

// One statistic: a large value that shrinks before it is cut, and its caption.
Column {
    property string value
    property string caption
    property color tint
    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: Localizer.format("a11y.figure", [caption, value])
    Text {
        width: parent.width
        height: 30
        text: parent.value
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: parent.tint
        font.family: Theme.roundedFamily
        font.pixelSize: 22
        font.bold: true
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 13
        elide: Text.ElideRight
    }
    Text {
        width: parent.width
        text: parent.caption
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        color: Theme.current.textSecondary
        font.pixelSize: Theme.caption
        wrapMode: Text.Wrap
    }
}
