import QtQuick
import Quillmere

// A drawn brand mark in a square: "youtube" (a rounded box with the play triangle cut out) or "tiktok" (a
// stroked note, optionally with its two offset colour copies under it).
Canvas {
    id: mark
    objectName: "brandMark"

    property string kind: "youtube"
    property real size: 24
    property color color: LinkStyle.youtubeRed
    property bool layered: false

    width: size
    height: size
    renderStrategy: Canvas.Cooperative
    Accessible.ignored: true

    onColorChanged: requestPaint()
    onLayeredChanged: requestPaint()
    onKindChanged: requestPaint()
    onSizeChanged: requestPaint()

    function notePath(ctx, w, h, dx, dy) {
        ctx.beginPath()
        ctx.moveTo(0.42 * w + dx, 0.12 * h + dy)
        ctx.lineTo(0.42 * w + dx, 0.62 * h + dy)
        ctx.bezierCurveTo(0.42 * w + dx, 0.82 * h + dy, 0.22 * w + dx, 0.90 * h + dy, 0.20 * w + dx, 0.70 * h + dy)
        ctx.bezierCurveTo(0.18 * w + dx, 0.52 * h + dy, 0.38 * w + dx, 0.48 * h + dy, 0.42 * w + dx, 0.62 * h + dy)
        ctx.moveTo(0.42 * w + dx, 0.12 * h + dy)
        ctx.bezierCurveTo(0.58 * w + dx, 0.12 * h + dy, 0.78 * w + dx, 0.28 * h + dy, 0.72 * w + dx, 0.42 * h + dy)
    }

    onPaint: {
        const ctx = getContext("2d")
        const w = width
        const h = height
        ctx.reset()
        if (kind === "youtube") {
            ctx.fillStyle = mark.color
            ctx.fillRule = Qt.OddEvenFill
            ctx.beginPath()
            ctx.roundedRect(0.06 * w, 0.22 * h, 0.88 * w, 0.56 * h, 0.16 * w, 0.16 * w)
            ctx.moveTo(0.40 * w, 0.34 * h)
            ctx.lineTo(0.40 * w, 0.66 * h)
            ctx.lineTo(0.68 * w, 0.50 * h)
            ctx.closePath()
            ctx.fill()
            return
        }
        ctx.lineWidth = 0.14 * w
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        if (layered) {
            ctx.strokeStyle = LinkStyle.tiktokCyan
            notePath(ctx, w, h, 0.07 * w, 0)
            ctx.stroke()
            ctx.strokeStyle = LinkStyle.tiktokPink
            notePath(ctx, w, h, -0.07 * w, 0.04 * h)
            ctx.stroke()
        }
        ctx.strokeStyle = mark.color
        notePath(ctx, w, h, 0, 0)
        ctx.stroke()
    }
}
