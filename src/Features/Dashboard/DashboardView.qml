pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nimbral

// The overview: the health ring with the level's headline and the smart-scan
// button, the disk, memory, CPU and battery cards, and the recommendations.
ScreenScaffold {
    id: screen
    objectName: "dashboardView"
    property DashboardViewModel vm: DashboardViewModel {}

    title: Localizer.L("section.dashboard")
    subtitle: Localizer.L("dash.subtitle")

    Column {
        width: parent.width
        spacing: 16

        DashboardHeroCard {
            width: parent.width
            score: screen.vm.score
            levelText: screen.vm.levelText
            levelColor: screen.vm.levelColor
            headline: screen.vm.headline
            summary: screen.vm.summary
            onScan: screen.vm.go("cleanup")
        }

        // Four fixed cards: the list of figures is replaced at every sample,
        // and a layout must not see its items recreated that often.
        RowLayout {
            width: parent.width
            spacing: 14
            DashboardStatCard {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                card: screen.vm.statCards[0]
            }
            DashboardStatCard {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                card: screen.vm.statCards[1]
            }
            DashboardStatCard {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                card: screen.vm.statCards[2]
            }
            DashboardStatCard {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                card: screen.vm.statCards[3]
            }
        }

        Column {
            id: recommendationList
            width: parent.width
            spacing: 10

            Row {
                topPadding: 2
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Localizer.L("dash.recommendations")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    textFormat: Text.PlainText
                    color: Theme.current.textPrimary
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.headline
                    font.weight: Font.DemiBold
                }
                Pill {
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(screen.vm.recommendations.length)
                    color: Theme.current.accent
                }
            }
            Repeater {
                model: screen.vm.recommendations
                DashboardRecommendationRow {
                    required property var modelData
                    width: recommendationList.width
                    recommendation: modelData
                    onAction: section => screen.vm.go(section)
                }
            }
        }
    }
}
