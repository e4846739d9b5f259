import QtQuick
import Nimbral

// Placeholder of the tray panel until the monitoring screens are built:
// the brand, the live disk and memory figures, open and quit.
Item {
    id: view
    signal openApp()
    signal quit()

    implicitHeight: column.implicitHeight + 32

    SidebarFooterModel { id: figures }

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 14

        Row {
            spacing: 10
            AppLogo {
                size: 28
                glow: Theme.brandGlow
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: "Nimbral"
                textFormat: Text.PlainText
                color: "white"
                font.family: Theme.roundedFamily
                font.pixelSize: 18
                font.bold: true
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MiniStat {
            width: parent.width
            label: Localizer.L("footer.diskFree")
            value: figures.diskValue
            fraction: figures.diskFraction
            color: figures.diskColor
        }
        MiniStat {
            width: parent.width
            label: Localizer.L("footer.memory")
            value: figures.memoryValue
            fraction: figures.memoryFraction
            color: figures.memoryColor
        }
        Row {
            spacing: 8
            SecondaryButton {
                text: Localizer.L("menu.open")
                symbol: "macwindow"
                onClicked: view.openApp()
            }
            SecondaryButton {
                text: Localizer.L("menu.quit")
                onClicked: view.quit()
            }
        }
    }
}
