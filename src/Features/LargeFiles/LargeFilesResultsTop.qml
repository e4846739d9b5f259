import QtQuick
import Nimbral

// The top of the results card: its title, the count and selected size, and
// how many ticked files could not be moved.
Item {
    id: root
    property int count
    property double selectedSize
    property int notRemovedCount

    Row {
        id: titleRow
        x: 16
        y: 16
        width: root.width - 32
        height: 22
        Text {
            id: heading
            anchors.verticalCenter: parent.verticalCenter
            text: Localizer.L("large.largest")
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.callout
            font.weight: Font.DemiBold
        }
        Item {
            width: titleRow.width - heading.implicitWidth - counts.implicitWidth
            height: 1
        }
        Text {
            id: counts
            objectName: "resultsCount"
            anchors.verticalCenter: parent.verticalCenter
            text: Localizer.format(Localizer.countedKey("large.results", root.count), [root.count, Localizer.formatBytes(root.selectedSize)])
            textFormat: Text.PlainText
            color: Theme.current.textTertiary
            font.pixelSize: Theme.caption
        }
    }
    Row {
        visible: root.notRemovedCount > 0
        x: 16
        y: titleRow.y + titleRow.height + 4
        spacing: 6
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "exclamationmark.triangle.fill"
            size: 13
            color: Theme.warning
        }
        Text {
            objectName: "notRemovedNotice"
            anchors.verticalCenter: parent.verticalCenter
            text: Localizer.format(Localizer.countedKey("large.notRemoved", root.notRemovedCount), [root.notRemovedCount])
            textFormat: Text.PlainText
            color: Theme.warningText
            font.pixelSize: Theme.caption
        }
    }
    Rectangle {
        x: 16
        width: root.width - 32
        y: root.height - 1
        height: 1
        color: Qt.rgba(1, 1, 1, 0.06)
    }
}
