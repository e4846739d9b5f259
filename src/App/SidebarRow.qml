import QtQuick
import Nimbral

// One section in the sidebar: symbol and title on a rounded background,
// with a glowing bar at its leading edge when selected. A change of section
// made by navigating eases bar, symbol, title and background over 0.2 s;
// anything else (hover, a direct change) shows at once.
Item {
    id: row
    property string sectionId
    property string symbol
    property color tint
    property bool isSelected: false
    // The sidebar's keyboard cursor is on this row.
    property bool isCursor: false
    readonly property bool hovered: hover.hovered
    signal activated()

    objectName: "sidebarRow-" + sectionId
    implicitHeight: title.implicitHeight + 20

    component SectionEase: Behavior {
        enabled: AppState.sectionChangeAnimated
        NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
    }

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

    FocusRing {
        anchors.fill: background
        anchors.margins: -2
        radius: background.radius + 2
        visible: InputModality.keyboard && row.isCursor
    }

    SoftShadow {
        objectName: "selectionGlow"
        visible: opacity > 0
        opacity: bar.opacity
        anchors.fill: bar
        radius: 1.5
        blur: 3
        spread: 0.2
        color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.7)
    }
    Rectangle {
        id: bar
        objectName: "selectionBar"
        visible: opacity > 0
        opacity: row.isSelected ? 1 : 0
        SectionEase on opacity {}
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
        // The plain and the tinted symbol cross-fade.
        Icon {
            anchors.centerIn: parent
            visible: opacity > 0
            opacity: 1 - selectedIcon.opacity
            name: row.symbol
            size: 16
            color: Theme.current.textSecondary
        }
        Icon {
            id: selectedIcon
            objectName: "selectedIcon"
            anchors.centerIn: parent
            visible: opacity > 0
            opacity: row.isSelected ? 1 : 0
            SectionEase on opacity {}
            name: row.symbol
            size: 16
            color: Theme.current.textSecondary
            gradient: [Theme.blended(row.tint, 0.15, "white"), Theme.blended(row.tint, 0.1, "black")]
        }
    }
    Text {
        id: title
        objectName: "title"
        x: iconFrame.x + iconFrame.width + 12
        width: background.x + background.width - 12 - x
        anchors.verticalCenter: parent.verticalCenter
        text: Localizer.L("section." + row.sectionId)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: row.isSelected ? Theme.current.textPrimary : Theme.current.textSecondary
        Behavior on color {
            enabled: AppState.sectionChangeAnimated
            ColorAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
        font.family: Theme.roundedFamily
        font.pixelSize: Theme.body
        font.weight: row.isSelected ? Font.DemiBold : Font.Normal
    }

    HoverHandler { id: hover }
    TapHandler { onTapped: row.activated() }

    Accessible.role: Accessible.ListItem
    Accessible.name: title.text
    Accessible.selectable: true
    Accessible.selected: row.isSelected
    Accessible.focusable: true
    Accessible.onPressAction: row.activated()
    // Opening the section from the keys changes no focus: the selection
    // itself is told.
    Accessible.onSelectedChanged: ScreenReader.selectionChanged(row)
}
