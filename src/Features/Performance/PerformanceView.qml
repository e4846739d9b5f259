pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nimbral

// The machine live: CPU, memory and disk gauges, the CPU card with its
// history, cores and load, the memory card, the system card and the busiest
// processes. It only reads the metrics centre.
ScreenScaffold {
    id: screen
    objectName: "performanceView"
    property PerformanceViewModel vm: PerformanceViewModel {}

    title: Localizer.L("perf.title")
    subtitle: Localizer.L("perf.subtitle")

    // Each row of `rows` read as "label: value", a line each, after `first`.
    // `tick` is a figure that changes with every sample, so a binding reads
    // the rows again with it.
    function figureLines(first, rows, label, value, tick) {
        let lines = first
        for (let i = 0; tick !== undefined && i < rows.count; ++i) {
            const row = rows.get(i)
            lines += "\n" + Localizer.format("a11y.figure", [row[label], row[value]])
        }
        return lines
    }

    component Divider: Rectangle {
        property real strength: 0.06
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.current.dark ? Qt.rgba(1, 1, 1, strength) : Qt.rgba(0, 0, 0, strength)
    }
    component ColumnTitle: Text {
        textFormat: Text.PlainText
        color: Theme.current.textTertiary
        font.pixelSize: 10
        font.weight: Font.DemiBold
    }
    component SystemRow: RowLayout {
        id: systemRow
        property string title
        property string systemImage
        // What the trailing side shows, read with the title as one figure.
        property string value
        default property alias trailing: trailingSlot.data
        Accessible.role: Accessible.StaticText
        Accessible.name: Localizer.format("a11y.figure", [title, value])
        Layout.fillWidth: true
        Layout.minimumHeight: 30
        spacing: 12
        Item {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Icon {
                anchors.centerIn: parent
                name: systemRow.systemImage
                size: 13
                color: Theme.current.textSecondary
            }
        }
        Text {
            text: systemRow.title
            textFormat: Text.PlainText
            color: Theme.current.textSecondary
            font.pixelSize: 13
        }
        Item { Layout.fillWidth: true }
        Item {
            id: trailingSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }

    Column {
        width: parent.width
        spacing: 16

        RowLayout {
            width: parent.width
            spacing: 16
            Repeater {
                model: screen.vm.gauges
                GaugeCard {
                    required property int index
                    required title
                    required fraction
                    required percent
                    required color
                    required caption
                    required systemImage
                    objectName: "gauge-" + index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                }
            }
        }

        CardBackground {
            width: parent.width
            implicitHeight: cpuColumn.implicitHeight + 2 * padding
            // A panel of figures: a Tab stop that reads them (the history
            // and the cores are drawn only).
            tabStop: true
            Accessible.role: Accessible.Grouping
            Accessible.name: Localizer.format("a11y.figure", [Localizer.L("perf.cpu"), screen.vm.cpuTrailing])
            Accessible.description: screen.figureLines(Localizer.L("perf.loadAverage"), screen.vm.loads, "label", "value",
                                                       screen.vm.cpuTrailing)
            ColumnLayout {
                id: cpuColumn
                width: parent.width
                spacing: 14
                CardHeader {
                    objectName: "cpuHeader"
                    Layout.fillWidth: true
                    title: Localizer.L("perf.cpu")
                    systemImage: "cpu"
                    trailing: screen.vm.cpuTrailing
                }
                Sparkline {
                    objectName: "cpuHistory"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 64
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    values: screen.vm.cpuHistory
                    color: Theme.current.accent2
                }
                PerCoreBars {
                    objectName: "perCoreBars"
                    Layout.fillWidth: true
                    visible: screen.vm.perCore.count > 0
                    model: screen.vm.perCore
                }
                Divider {}
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 20
                    Repeater {
                        model: screen.vm.loads
                        Column {
                            id: loadColumn
                            required property string label
                            required property string value
                            Accessible.role: Accessible.StaticText
                            Accessible.name: Localizer.format("a11y.figure", [label, value])
                            spacing: 2
                            Text {
                                text: loadColumn.value
                                textFormat: Text.PlainText
                                color: Theme.current.textPrimary
                                font.family: Theme.monoFamily
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                            }
                            Text {
                                text: loadColumn.label
                                textFormat: Text.PlainText
                                color: Theme.current.textTertiary
                                font.pixelSize: 10
                                font.weight: Font.Medium
                            }
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        text: Localizer.L("perf.loadAverage")
                        textFormat: Text.PlainText
                        color: Theme.current.textTertiary
                        font.pixelSize: 11
                    }
                }
            }
        }

        CardBackground {
            width: parent.width
            implicitHeight: memoryColumn.implicitHeight + 2 * padding
            tabStop: true
            Accessible.role: Accessible.Grouping
            Accessible.name: Localizer.format("a11y.figure", [Localizer.L("perf.memory"), screen.vm.memoryUsed])
            Accessible.description: screen.figureLines(Localizer.format("a11y.figure", [Localizer.L("perf.mem.pressure"),
                                                                                        screen.vm.pressureText]),
                                                       screen.vm.memorySegments, "label", "bytes", screen.vm.memoryUsed)
            ColumnLayout {
                id: memoryColumn
                width: parent.width
                spacing: 14
                CardHeader {
                    Layout.fillWidth: true
                    title: Localizer.L("perf.memory")
                    systemImage: "memorychip"
                    trailing: screen.vm.memoryUsed
                }
                MemoryStackedBar {
                    objectName: "memoryBar"
                    Layout.fillWidth: true
                    model: screen.vm.memorySegments
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: screen.vm.memorySegments
                        RowLayout {
                            id: legendRow
                            required property string label
                            required property string bytes
                            required property color color
                            Layout.fillWidth: true
                            spacing: 8
                            Accessible.role: Accessible.StaticText
                            Accessible.name: Localizer.format("a11y.figure", [label, bytes])
                            Rectangle {
                                Layout.preferredWidth: 9
                                Layout.preferredHeight: 9
                                radius: 4.5
                                color: legendRow.color
                            }
                            Text {
                                text: legendRow.label
                                textFormat: Text.PlainText
                                color: Theme.current.textSecondary
                                font.pixelSize: 12
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                text: legendRow.bytes
                                textFormat: Text.PlainText
                                color: Theme.current.textPrimary
                                font.family: Theme.monoFamily
                                font.pixelSize: 12
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
                Divider {}
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        Accessible.role: Accessible.StaticText
                        Accessible.name: Localizer.format("a11y.figure", [Localizer.L("perf.mem.pressure"),
                                                                          screen.vm.pressureText])
                        Text {
                            text: Localizer.L("perf.mem.pressure")
                            textFormat: Text.PlainText
                            color: Theme.current.textSecondary
                            font.pixelSize: 12
                            font.weight: Font.Medium
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "pressureText"
                            text: screen.vm.pressureText
                            textFormat: Text.PlainText
                            color: Theme.readableColor(screen.vm.pressureColor)
                            font.family: Theme.monoFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                        }
                    }
                    UsageBar {
                        objectName: "pressureBar"
                        Layout.fillWidth: true
                        fraction: screen.vm.pressureFraction
                        color: screen.vm.pressureColor
                        barHeight: 10
                    }
                }
            }
        }

        CardBackground {
            width: parent.width
            implicitHeight: systemColumn.implicitHeight + 2 * padding
            // Its rows read as "label: value" with it.
            tabStop: true
            Accessible.role: Accessible.Grouping
            Accessible.name: Localizer.L("perf.system")
            Accessible.description: screen.figureLines(Localizer.format("a11y.figure", [Localizer.L("perf.thermal"),
                                                                                        screen.vm.thermalText])
                                                       + "\n" + Localizer.format("a11y.figure", [Localizer.L("perf.uptime"),
                                                                                                  screen.vm.uptimeText]),
                                                       screen.vm.batteryRows, "title", "value", screen.vm.uptimeText)
            ColumnLayout {
                id: systemColumn
                width: parent.width
                spacing: 0
                CardHeader {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 12
                    title: Localizer.L("perf.system")
                    systemImage: "thermometer.medium"
                }
                SystemRow {
                    title: Localizer.L("perf.thermal")
                    systemImage: "thermometer.medium"
                    value: screen.vm.thermalText
                    Pill {
                        text: screen.vm.thermalText
                        color: screen.vm.thermalColor
                    }
                }
                Divider { strength: 0.05; Layout.topMargin: 2; Layout.bottomMargin: 2 }
                SystemRow {
                    title: Localizer.L("perf.uptime")
                    systemImage: "clock"
                    value: screen.vm.uptimeText
                    Text {
                        text: screen.vm.uptimeText
                        textFormat: Text.PlainText
                        color: Theme.current.textPrimary
                        font.family: Theme.monoFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }
                Repeater {
                    model: screen.vm.batteryRows
                    ColumnLayout {
                        id: batteryRow
                        required property string title
                        required property string systemImage
                        required property string value
                        required property color color
                        required property bool plug
                        Layout.fillWidth: true
                        spacing: 0
                        Divider { strength: 0.05; Layout.topMargin: 2; Layout.bottomMargin: 2 }
                        SystemRow {
                            title: batteryRow.title
                            systemImage: batteryRow.systemImage
                            value: batteryRow.value
                            Row {
                                spacing: 8
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: batteryRow.plug
                                    name: "powerplug.fill"
                                    size: 10
                                    color: Theme.success
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: batteryRow.value
                                    textFormat: Text.PlainText
                                    color: Theme.readableColor(batteryRow.color)
                                    font.family: Theme.monoFamily
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                }
                            }
                        }
                    }
                }
            }
        }

        CardBackground {
            width: parent.width
            implicitHeight: processColumn.implicitHeight + 2 * padding
            Column {
                id: processColumn
                width: parent.width
                spacing: 0
                CardHeader {
                    width: parent.width
                    title: Localizer.L("perf.topProcesses")
                    systemImage: "list.bullet.rectangle"
                }
                Item { width: 1; height: 6 }
                EmptyStateView {
                    visible: !screen.vm.hasProcesses
                    height: visible ? implicitHeight : 0
                    systemImage: "gauge.with.dots.needle.0percent"
                    title: Localizer.L("perf.noProcess.title")
                    message: Localizer.L("perf.noProcess.message")
                }
                RowLayout {
                    visible: screen.vm.hasProcesses
                    width: parent.width
                    height: visible ? implicitHeight + 12 : 0
                    spacing: 10
                    ColumnTitle { Layout.preferredWidth: 22; text: "#" }
                    ColumnTitle { Layout.fillWidth: true; text: Localizer.L("perf.col.process") }
                    ColumnTitle { Layout.preferredWidth: 120; text: Localizer.L("perf.col.cpu") }
                    ColumnTitle {
                        Layout.preferredWidth: 70
                        horizontalAlignment: Text.AlignRight
                        text: Localizer.L("perf.col.memory")
                    }
                }
                KeyboardListView {
                    id: processList
                    objectName: "processList"
                    accessibleName: Localizer.L("perf.topProcesses")
                    width: parent.width
                    height: contentHeight
                    interactive: false
                    model: screen.vm.processes
                    delegate: Column {
                        id: processDelegate
                        required property int index
                        required property string name
                        required property real cpuFraction
                        required property color cpuColor
                        required property string cpuText
                        required property string memoryText
                        required property bool ended
                        objectName: "process-" + index
                        width: ListView.view.width
                        Accessible.role: Accessible.ListItem
                        Accessible.name: name
                        Accessible.description: ended ? Localizer.L("perf.process.ended")
                                                      : Localizer.format("a11y.process", [cpuText, memoryText])
                        Accessible.focusable: true
                        // The row a reader is on, or has just left, is kept.
                        onActiveFocusChanged: screen.vm.processes.holdRow(index, activeFocus)
                        // Beside the row, not in its column.
                        FocusRing {
                            parent: processDelegate.parent
                            anchors.fill: undefined
                            x: processDelegate.x
                            y: processDelegate.y
                            width: processDelegate.width
                            height: processDelegate.height
                            target: processList
                            when: processDelegate.ListView.isCurrentItem
                            radius: 6
                        }
                        ProcessRow {
                            width: parent.width
                            rank: processDelegate.index + 1
                            name: processDelegate.name
                            cpuFraction: processDelegate.cpuFraction
                            cpuColor: processDelegate.cpuColor
                            cpuText: processDelegate.cpuText
                            memoryText: processDelegate.memoryText
                            ended: processDelegate.ended
                        }
                        Rectangle {
                            visible: processDelegate.index < processDelegate.ListView.view.count - 1
                            width: parent.width
                            height: 1
                            color: Theme.current.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0, 0, 0, 0.05)
                        }
                    }
                }
            }
        }
    }
}
