import QtQuick
import Nimbral

// Free disk space and memory pressure of this computer, live.
Rectangle {
    id: footer
    radius: 12
    color: Theme.current.overlayWeak
    implicitHeight: column.implicitHeight + 24

    property SidebarFooterModel figures: SidebarFooterModel {}

    Column {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10

        Text {
            text: Localizer.L("footer.thisMac")
            textFormat: Text.PlainText
            color: Theme.current.textTertiary
            font.pixelSize: 10
            font.bold: true
            font.letterSpacing: 1.2
        }
        MiniStat {
            objectName: "diskStat"
            width: parent.width
            label: Localizer.L("footer.diskFree")
            value: footer.figures.diskValue
            fraction: footer.figures.diskFraction
            color: footer.figures.diskColor
        }
        MiniStat {
            objectName: "memoryStat"
            width: parent.width
            label: Localizer.L("footer.memory")
            value: footer.figures.memoryValue
            fraction: footer.figures.memoryFraction
            color: footer.figures.memoryColor
        }
    }
}
