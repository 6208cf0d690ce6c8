import QtQuick
import Quillmere

// The apple of the Apple sign-in buttons, drawn in the given colour: a round fruit with a bite and a leaf.
Canvas {
    id: mark
    property real size: 20
    property color color: Theme.scheme.onSurface
    width: size
    height: size
    onColorChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const s = size
        ctx.fillStyle = color
        ctx.beginPath()
        ctx.moveTo(0.50 * s, 0.30 * s)
        ctx.bezierCurveTo(0.30 * s, 0.18 * s, 0.08 * s, 0.28 * s, 0.10 * s, 0.55 * s)
        ctx.bezierCurveTo(0.12 * s, 0.80 * s, 0.30 * s, 0.98 * s, 0.42 * s, 0.95 * s)
        ctx.bezierCurveTo(0.47 * s, 0.94 * s, 0.53 * s, 0.94 * s, 0.58 * s, 0.95 * s)
        ctx.bezierCurveTo(0.70 * s, 0.98 * s, 0.86 * s, 0.80 * s, 0.90 * s, 0.66 * s)
        ctx.bezierCurveTo(0.76 * s, 0.60 * s, 0.74 * s, 0.40 * s, 0.86 * s, 0.34 * s)
        ctx.bezierCurveTo(0.76 * s, 0.20 * s, 0.62 * s, 0.22 * s, 0.50 * s, 0.30 * s)
        ctx.closePath()
        ctx.fill()
        ctx.beginPath()
        ctx.moveTo(0.50 * s, 0.24 * s)
        ctx.bezierCurveTo(0.50 * s, 0.12 * s, 0.58 * s, 0.04 * s, 0.68 * s, 0.02 * s)
        ctx.bezierCurveTo(0.68 * s, 0.14 * s, 0.60 * s, 0.22 * s, 0.50 * s, 0.24 * s)
        ctx.closePath()
        ctx.fill()
    }
}
