pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// The six maintenance chores as cards, each with its run button, a spinner
// while it runs, then its outcome and a button to run it again.
ScreenScaffold {
    id: screen
    property MaintenanceModel vm: MaintenanceModel {}

    title: Localizer.L("maint.title")
    subtitle: Localizer.L("maint.subtitle")

    Column {
        id: cards
        width: parent.width
        spacing: 14

        Repeater {
            model: screen.vm.taskList
            delegate: MaintenanceCard {
                required property int index
                required property string key
                required property string systemImage
                required property color tint
                required property bool needsAdmin
                required property bool available
                required property int state

                objectName: "maintenanceCard-" + key
                width: cards.width
                taskKey: key
                symbol: systemImage
                tintColor: tint
                admin: needsAdmin
                runnable: available
                taskState: state
                onRunRequested: screen.vm.run(index)
            }
        }
    }
}
