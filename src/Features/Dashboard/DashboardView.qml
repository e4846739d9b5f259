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
            objectName: "heroCard"
            width: parent.width
            score: screen.vm.score
            levelText: screen.vm.levelText
            levelColor: screen.vm.levelColor
            headline: screen.vm.headline
            summary: screen.vm.summary
            onScan: screen.vm.go("cleanup")
        }

        // The four cards stay while their figures change in place.
        RowLayout {
            width: parent.width
            spacing: 14
            Repeater {
                model: screen.vm.statCards
                DashboardStatCard {
                    required property int index
                    required icon
                    required title
                    required value
                    required subtitle
                    required fraction
                    required tint
                    required detail
                    required values
                    required accessory
                    objectName: "statCard-" + index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                }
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
                    objectName: "recommendationCount"
                    anchors.verticalCenter: parent.verticalCenter
                    // The cards of now: not one kept under the keys after it went.
                    text: Localizer.formatCount(screen.vm.recommendations.listedCount)
                    color: Theme.current.accent
                }
            }
            Repeater {
                model: screen.vm.recommendations
                DashboardRecommendationRow {
                    required property int index
                    required title
                    required detail
                    required systemImage
                    required tone
                    required actionTitle
                    required actionSection
                    width: recommendationList.width
                    onAction: section => screen.vm.go(section)
                    // The card a reader is on, or has just left, is kept.
                    onKeysOnChanged: screen.vm.recommendations.holdRow(index, keysOn)
                }
            }
        }
    }
}
