pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// The folder's space as one row of blocks, one per child of the first
// twelve, each as wide as its share of the whole. A double click on a block
// enters that child; a single click does nothing.
CardBackground {
    id: root
    // Maps with index, name, share (of the folder's total).
    property var segments: []
    property var colors: []
    signal enterRequested(int index)

    padding: 6
    height: 90 + 2 * padding

    // Clipped square, with the outer ends of the first block and of a block
    // that reaches the right edge drawn round (no shader effects: the strip
    // must show on the software renderer too).
    Item {
        id: strip
        width: root.width - 2 * root.padding
        height: 90
        clip: true

        Row {
            height: parent.height
            spacing: 2
            Repeater {
                model: root.segments
                delegate: Item {
                    id: segment
                    required property var modelData
                    readonly property color fill: root.colors.length > 0
                                                  ? root.colors[modelData.index % root.colors.length] : "gray"
                    readonly property bool roundLeft: modelData.index === 0
                    readonly property bool roundRight: x + width >= strip.width - 0.5
                    objectName: "mapSegment"
                    width: Math.max(modelData.share * strip.width, 2)
                    height: strip.height
                    Rectangle {
                        anchors.fill: parent
                        radius: segment.roundLeft || segment.roundRight ? Math.min(10, segment.width / 2) : 0
                        color: segment.fill
                    }
                    // Squares off the inner side of a rounded block.
                    Rectangle {
                        visible: segment.roundLeft !== segment.roundRight && segment.width > 20
                        x: segment.roundLeft ? 10 : 0
                        width: segment.width - 10
                        height: segment.height
                        color: segment.fill
                    }
                    Text {
                        x: 4
                        y: 4
                        width: Math.max(segment.width - 8, 0)
                        text: segment.modelData.share > 0.06 ? segment.modelData.name : ""
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    TapHandler {
                        onDoubleTapped: root.enterRequested(segment.modelData.index)
                    }
                }
            }
        }
    }
}
