import QtQuick
import Quillmere

// The multicolour "G" of the Google sign-in buttons, drawn: four arcs and the bar.
Canvas {
    id: mark
    property real size: 20
    width: size
    height: size
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const c = size / 2
        const r = size * 0.36
        ctx.lineWidth = size * 0.2
        ctx.lineCap = "butt"
        function arc(from, to, color) {
            ctx.beginPath()
            ctx.strokeStyle = color
            ctx.arc(c, c, r, from, to, false)
            ctx.stroke()
        }
        const d = Math.PI / 180
        arc(-40 * d, 45 * d, AccountTheme.googleBlue)
        arc(45 * d, 135 * d, AccountTheme.googleGreen)
        arc(135 * d, 215 * d, AccountTheme.googleYellow)
        arc(215 * d, 320 * d, AccountTheme.googleRed)
        ctx.fillStyle = AccountTheme.googleBlue
        ctx.fillRect(c, c - ctx.lineWidth / 2, r + ctx.lineWidth / 2, ctx.lineWidth)
    }
}
