import QtQuick
import QtQuick.Layouts
import Nimbral

// The health score in a ring beside the level's headline, the summary and
// the button that opens Smart Cleanup.
CardBackground {
    id: card
    property int score
    property string levelText
    property color levelColor
    property string headline
    property string summary
    signal scan()

    // A new score settles like a critically damped spring (response 0.5 s),
    // which an ease-out of 0.6 s follows closely; the ring animates itself.
    // Eased on its own property, so only a new colour starts the animation.
    property color shownColor: levelColor
    Behavior on shownColor {
        ColorAnimation { objectName: "levelMotion"; duration: 600; easing: Motion.stepped(Easing.OutCubic, 600) }
    }

    implicitHeight: row.implicitHeight + 2 * padding

    // A Tab stop of its own: the headline, then the score and the summary,
    // heard before its button.
    tabStop: true
    Accessible.role: Accessible.Grouping
    Accessible.name: card.headline
    Accessible.description: Localizer.format("a11y.score", [card.score, card.levelText]) + "\n" + card.summary

    RowLayout {
        id: row
        x: 4
        y: 4
        width: card.width - 2 * card.padding - 8
        spacing: 28

        Item {
            objectName: "scoreFigure"
            Layout.preferredWidth: 150
            Layout.preferredHeight: 150
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: Localizer.format("a11y.score", [card.score, card.levelText])
            ProgressRing {
                anchors.fill: parent
                progress: card.score / 100
                lineWidth: 14
                colors: [card.shownColor, Qt.rgba(card.shownColor.r, card.shownColor.g, card.shownColor.b, 0.55)]
                trackOpacity: 0.08
            }
            Column {
                anchors.centerIn: parent
                spacing: 2
                RollingText {
                    objectName: "scoreText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: String(card.score)
                    color: Theme.current.textPrimary
                    font.family: Theme.roundedFamily
                    font.pixelSize: 48
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: card.levelText
                    textFormat: Text.PlainText
                    color: Theme.readableColor(card.shownColor)
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.caption
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.2
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 10
            Text {
                objectName: "headlineText"
                Layout.fillWidth: true
                text: card.headline
                Accessible.role: Accessible.Heading
                Accessible.name: text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.current.textPrimary
                font.family: Theme.roundedFamily
                font.pixelSize: 22
                font.bold: true
            }
            Text {
                Layout.fillWidth: true
                text: card.summary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.current.textSecondary
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.callout + 1
            }
            Item { Layout.preferredHeight: 4 }
            PrimaryButton {
                objectName: "smartScanButton"
                symbol: "sparkles"
                text: Localizer.L("dash.smartScan")
                onClicked: card.scan()
            }
        }
    }
}
