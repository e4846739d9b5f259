import QtQuick
import Nimbral

// The translucent rounded card behind a block of content. A thin fill
// stands in for the platform's blurring material: the background's glows
// must still show through it.
Item {
    id: root
    property real padding: 20
    property real cornerRadius: 18
    default property alias content: inner.data
    // A card read as a whole (its words, its figures) is a Tab stop of its
    // own, ringed while it has the keys.
    property bool tabStop: false
    activeFocusOnTab: tabStop

    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding

    // Outside the card only: under the translucent fill it would grey
    // every light card.
    SoftShadow {
        objectName: "cardShadow"
        anchors.fill: parent
        radius: root.cornerRadius
        blur: 9
        offsetY: 10
        color: Qt.rgba(0, 0, 0, 0.28)
        hollow: true
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        objectName: "cardFill"
        color: Theme.current.dark ? Theme.withAlpha(Theme.blended(Theme.current.bgBottom, 0.09, "white"), 0.62)
                                  : Qt.rgba(1, 1, 1, 0.5)
        border.color: Theme.current.cardStroke
        border.width: 1
    }
    FocusRing {
        target: root
        when: root.tabStop
        gap: -3
        radius: root.cornerRadius - 3
    }
    Item {
        id: inner
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        height: root.height - 2 * root.padding
    }
}
