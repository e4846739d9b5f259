import QtQuick
import QtQuick.Shapes
import Nimbral

// The large symbol of an advisor hero over a soft glow in the screen tint.
Item {
    id: root
    property string symbol
    property color tint: Theme.current.accent2
    // Fill colours of the symbol; empty takes the screen's default gradient.
    property var colors: []

    implicitWidth: 190
    implicitHeight: 190

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: 95
                centerY: 95
                centerRadius: 110
                focalX: 95
                focalY: 95
                GradientStop { position: 0; color: Theme.withAlpha(root.tint, 0.25) }
                GradientStop { position: 1; color: Theme.withAlpha(root.tint, 0) }
            }
            PathAngleArc { centerX: 95; centerY: 95; radiusX: 95; radiusY: 95; startAngle: 0; sweepAngle: 360 }
        }
    }
    Icon {
        anchors.centerIn: parent
        name: root.symbol
        size: 58
        gradient: root.colors.length > 0 ? root.colors
                                         : [Theme.blended(root.tint, 0.2, "white"), Theme.current.accent]
    }
}
