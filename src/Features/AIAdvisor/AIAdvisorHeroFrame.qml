import QtQuick

// Centres one hero of the advisor in the space below the header, 40 points
// from every edge; scrolls when the window is too short for it.
Flickable {
    id: root
    property real spacing: 20
    default property alias content: column.data

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: width
    contentHeight: Math.max(height, column.height + 80)

    Column {
        id: column
        x: 40
        y: Math.max(40, (root.height - height) / 2)
        width: root.width - 80
        spacing: root.spacing
    }
}
