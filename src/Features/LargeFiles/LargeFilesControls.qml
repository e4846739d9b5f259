import QtQuick
import Nimbral
import QtQuick.Layouts

// Minimum size, the found pill and the scan button.
CardBackground {
    id: root
    property int wholeMB
    property double minSizeMB: 100
    property bool isScanning
    property bool didScan
    property bool isRemoving
    property int foundCount
    signal minSizeMoved(double value)
    signal scanRequested()
    readonly property Item scanControl: scanButton

    padding: 20
    height: row.implicitHeight + 2 * padding

    RowLayout {
        id: row
        width: root.width - 2 * root.padding
        spacing: 20

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                // As tall with the pill as without: the card keeps its size
                // when a scan ends.
                Layout.minimumHeight: foundPill.implicitHeight
                Text {
                    text: Localizer.format("large.minSize", [root.wholeMB])
                    textFormat: Text.PlainText
                    color: Theme.current.textPrimary
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
                Pill {
                    id: foundPill
                    objectName: "foundPill"
                    visible: root.didScan && !root.isScanning
                    text: Localizer.format(Localizer.countedKey("large.found", root.foundCount), [root.foundCount])
                    color: Theme.current.accent
                }
            }
            AppSlider {
                objectName: "minSizeSlider"
                label: Localizer.format("large.minSize", [root.wholeMB])
                Layout.fillWidth: true
                from: 50
                to: 2000
                stepSize: 10
                value: root.minSizeMB
                tint: Theme.current.accent
                enabled: !root.isScanning
                onMoved: root.minSizeMoved(value)
            }
            Text {
                Layout.fillWidth: true
                text: Localizer.format("large.minSize.detail", [root.wholeMB])
                textFormat: Text.PlainText
                color: Theme.current.textTertiary
                font.pixelSize: Theme.caption
                wrapMode: Text.Wrap
            }
        }
        PrimaryButton {
            id: scanButton
            objectName: "scanButton"
            text: Localizer.L("large.scan")
            symbol: "magnifyingglass"
            enabled: !root.isScanning && !root.isRemoving
            opacity: enabled ? 1 : 0.5
            onClicked: root.scanRequested()
        }
    }
}
