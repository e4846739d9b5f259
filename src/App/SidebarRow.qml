import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

// One section in the sidebar: symbol and title on a rounded background,
// with a glowing bar at its leading edge when selected.
Item {
    id: row
    property string sectionId
    property string symbol
    property color tint
    property bool isSelected: false
    readonly property bool hovered: hover.hovered
    signal activated()

    objectName: "sidebarRow-" + sectionId
    implicitHeight: title.implicitHeight + 20

    Rectangle {
        id: background
        x: 12
        width: parent.width - 24
        height: parent.height
        radius: 11
        color: row.isSelected ? Theme.current.overlayStrong
                              : (hover.hovered ? Theme.current.overlayWeak : "transparent")
        Behavior on color {
            enabled: AppState.sectionChangeAnimated
            ColorAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
    }

    RectangularGlow {
        visible: row.isSelected
        anchors.fill: bar
        glowRadius: 3
        spread: 0.2
        cornerRadius: 1.5 + glowRadius
        color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.7)
    }
    Rectangle {
        id: bar
        visible: row.isSelected
        x: background.x - 3
        width: 3
        height: 18
        radius: 1.5
        anchors.verticalCenter: parent.verticalCenter
        color: row.tint
    }

    Item {
        id: iconFrame
        x: background.x + 12
        width: 22
        height: parent.height
        Icon {
            anchors.centerIn: parent
            name: row.symbol
            size: 16
            color: Theme.current.textSecondary
            gradient: row.isSelected ? [Theme.blended(row.tint, 0.15, "white"), Theme.blended(row.tint, 0.1, "black")]
                                     : []
        }
    }
    Text {
        id: title
        x: iconFrame.x + iconFrame.width + 12
        width: background.x + background.width - 12 - x
        anchors.verticalCenter: parent.verticalCenter
        text: Localizer.L("section." + row.sectionId)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: row.isSelected ? Theme.current.textPrimary : Theme.current.textSecondary
        font.family: Theme.roundedFamily
        font.pixelSize: Theme.body
        font.weight: row.isSelected ? Font.DemiBold : Font.Normal
    }

    HoverHandler { id: hover }
    TapHandler { onTapped: row.activated() }
}
