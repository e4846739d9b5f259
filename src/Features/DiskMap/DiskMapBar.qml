pragma ComponentBehavior: Bound
import QtQuick
import Nimbral

// The folder's space as one row of blocks, one per child of the first
// twelve, each as wide as its share of the whole, and one neutral block for
// all the other children together. A double click on a child's block enters
// that child; a single click does nothing.
CardBackground {
    id: root
    // Maps with index, name, share (of the folder's total); the block of
    // the other children is marked `other` and carries its sizeText.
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
                    readonly property bool isOther: modelData.other === true
                    // Opaque, so the squared side over the rounded one
                    // does not show through.
                    readonly property color fill: isOther ? Theme.blended(Theme.current.bgBottom, 0.35,
                                                                          Theme.current.textPrimary)
                                                  : root.colors.length > 0
                                                  ? root.colors[modelData.index % root.colors.length] : "gray"
                    readonly property bool roundLeft: modelData.index === 0
                    readonly property bool roundRight: x + width >= strip.width - 0.5
                    objectName: isOther ? "otherSegment" : "mapSegment"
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
                        objectName: "segmentLabel"
                        x: 4
                        y: 4
                        width: Math.max(segment.width - 8, 0)
                        text: segment.modelData.share <= 0.06 ? ""
                              : segment.isOther ? Localizer.format("map.other", [segment.modelData.sizeText])
                              : segment.modelData.name
                        textFormat: Text.PlainText
                        // White fades on the pale blocks: each name takes the ink its block needs.
                        color: Theme.inkOnGradient([segment.fill])
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    TapHandler {
                        enabled: !segment.isOther
                        onDoubleTapped: root.enterRequested(segment.modelData.index)
                    }
                }
            }
        }
    }
}
