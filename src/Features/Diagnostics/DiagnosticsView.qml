import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nimbral

// Every physical disk with its SMART status, and the internal battery's
// details; read when the screen first appears and on refresh.
ScreenScaffold {
    id: screen
    objectName: "diagnosticsView"
    property DiagnosticsModel vm: DiagnosticsModel {}
    property color tint: Theme.teal

    title: Localizer.L("diag.title")
    subtitle: Localizer.L("diag.subtitle")
    trailing: Component {
        SecondaryButton {
            objectName: "refreshButton"
            symbol: "arrow.clockwise"
            text: Localizer.L("action.refresh")
        }
    }
    Connections {
        target: screen.trailingItem
        function onClicked() {
            screen.refreshing = true
            screen.vm.load()
        }
    }
    // A refresh changes figures away from the keys, on the button: said
    // once it is done.
    property bool refreshing: false
    Connections {
        target: screen.vm
        function onLoadingChanged() {
            if (screen.refreshing && !screen.vm.isLoading) {
                screen.refreshing = false
                refreshed.say(Localizer.L("diag.refreshed"))
            }
        }
    }

    Component.onCompleted: if (!vm.didLoad) vm.load()

    component SectionHeader: RowLayout {
        id: header
        property string title
        property string symbol
        property color tone
        width: parent ? parent.width : 0
        spacing: 8
        Item { Layout.preferredWidth: 0 }
        Icon {
            name: header.symbol
            size: 13
            color: header.tone
        }
        Text {
            Layout.fillWidth: true
            text: header.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
            textFormat: Text.PlainText
            color: Theme.current.textTertiary
            font.pixelSize: 13
            font.bold: true
            font.letterSpacing: 0.5
        }
    }

    Column {
        width: parent.width
        spacing: 14

        CardBackground {
            visible: screen.vm.isLoading && !screen.vm.didLoad
            width: parent.width
            height: visible ? implicitHeight : 0
            implicitHeight: loadingColumn.implicitHeight + 80 + 2 * padding
            Column {
                id: loadingColumn
                y: 40
                width: parent.width
                spacing: 12
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: parent.visible
                    palette.dark: screen.tint
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Localizer.L("diag.loading")
                    textFormat: Text.PlainText
                    color: Theme.current.textSecondary
                    font.pixelSize: Theme.callout
                }
            }
        }

        Column {
            id: sections
            visible: !(screen.vm.isLoading && !screen.vm.didLoad)
            width: parent.width
            spacing: 14

            SectionHeader {
                title: Localizer.L("diag.storage")
                symbol: "internaldrive.fill"
                tone: screen.tint
            }
            EmptyStateView {
                visible: screen.vm.disks.count === 0
                height: visible ? implicitHeight : 0
                systemImage: "internaldrive"
                title: Localizer.L("diag.noDisk.title")
                message: Localizer.L("diag.noDisk.message")
            }
            Repeater {
                model: screen.vm.disks
                CardBackground {
                    id: diskCard
                    required property string name
                    required property string detail
                    required property string status
                    required property color color
                    required property bool healthy
                    required property string badge
                    // A Tab stop: the disk's name, then its size and kind,
                    // badge and status.
                    tabStop: true
                    Accessible.role: Accessible.Grouping
                    Accessible.name: name
                    Accessible.description: (detail.length > 0 ? detail + "\n" : "") + (badge.length > 0 ? badge + "\n" : "")
                                            + Localizer.format("a11y.figure", [Localizer.L("diag.smartStatus"), status])
                    width: parent ? parent.width : 0
                    implicitHeight: diskColumn.implicitHeight + 2 * padding
                    ColumnLayout {
                        id: diskColumn
                        width: parent.width
                        spacing: 14
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 14
                            Rectangle {
                                Layout.preferredWidth: 44
                                Layout.preferredHeight: 44
                                radius: 10
                                color: Qt.rgba(diskCard.color.r, diskCard.color.g,
                                               diskCard.color.b, 0.18)
                                Icon {
                                    anchors.centerIn: parent
                                    name: "internaldrive.fill"
                                    size: 20
                                    color: diskCard.color
                                }
                            }
                            Column {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    width: parent.width
                                    text: diskCard.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.current.textPrimary
                                    font.family: Theme.roundedFamily
                                    font.pixelSize: Theme.body + 1
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    width: parent.width
                                    text: diskCard.detail
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.current.textSecondary
                                    font.pixelSize: Theme.caption
                                }
                            }
                            Row {
                                spacing: 6
                                Layout.maximumWidth: 260
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: diskCard.healthy ? "checkmark.seal.fill"
                                                                     : "exclamationmark.triangle.fill"
                                    size: Theme.callout + 2
                                    color: diskCard.color
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, 230)
                                    text: diskCard.badge
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: diskCard.color
                                    font.pixelSize: Theme.callout
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                text: Localizer.L("diag.smartStatus")
                                textFormat: Text.PlainText
                                color: Theme.current.textTertiary
                                font.pixelSize: Theme.caption
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                Layout.maximumWidth: 400
                                text: diskCard.status
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.current.textSecondary
                                font.pixelSize: Theme.caption
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
            }

            SectionHeader {
                visible: screen.vm.batteryRows.count > 0
                height: visible ? implicitHeight + 8 : 0
                title: Localizer.L("diag.battery")
                symbol: "battery.100.bolt"
                tone: Theme.success
            }
            CardBackground {
                id: batteryCard
                objectName: "batteryCard"
                visible: screen.vm.batteryRows.count > 0
                width: parent.width
                implicitHeight: batteryColumn.implicitHeight + 2 * padding
                // A Tab stop that reads every figure of the battery.
                tabStop: true
                Accessible.role: Accessible.Grouping
                Accessible.name: Localizer.L("diag.battery")
                Accessible.description: figures
                property string figures
                function readFigures() {
                    let read = []
                    for (let i = 0; i < screen.vm.batteryRows.count; ++i) {
                        const row = screen.vm.batteryRows.get(i)
                        read.push(Localizer.format("a11y.figure", [row.title, row.value]))
                    }
                    figures = read.join("\n")
                }
                Component.onCompleted: readFigures()
                Connections {
                    target: screen.vm
                    function onLoadingChanged() { batteryCard.readFigures() }
                }
                Column {
                    id: batteryColumn
                    width: parent.width
                    Repeater {
                        model: screen.vm.batteryRows
                        Column {
                            id: metric
                            required property string title
                            required property string value
                            required property color color
                            required property int index
                            width: parent ? parent.width : 0
                            Rectangle {
                                visible: metric.index > 0
                                width: parent.width
                                height: 1
                                color: Theme.current.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.06)
                            }
                            RowLayout {
                                width: parent.width
                                height: Math.max(34, implicitHeight)
                                Text {
                                    text: metric.title
                                    textFormat: Text.PlainText
                                    color: Theme.current.textSecondary
                                    font.pixelSize: Theme.callout
                                }
                                Item { Layout.fillWidth: true }
                                Text {
                                    Layout.maximumWidth: 320
                                    text: metric.value
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.readableColor(metric.color)
                                    font.family: Theme.roundedFamily
                                    font.pixelSize: Theme.callout
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                    }
                }
            }
        }
        Announcement {
            id: refreshed
            objectName: "diagnosticsRefreshed"
            height: 0
        }
    }
}
