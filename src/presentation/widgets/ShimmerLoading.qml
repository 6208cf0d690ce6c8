import QtQuick
import Quillmere

// A light band that sweeps from left to right over skeleton blocks once every 1500 ms. The blocks
// (SkeletonBox) inside it paint themselves through the band: a horizontal gradient dark - light - dark that
// runs from x = 2v - 1 to 2v + 1 of this box (x from -1 at the left edge to 1 at the right, v the
// animation's value). Each block draws its own share of the band, so it works on every scene-graph backend.
Item {
    id: shimmer
    objectName: "shimmerLoading"

    property real phase: 0
    readonly property color darkShade: Theme.scheme.surfaceContainerHighest
    // Lighter than the blocks, yet still apart from the page behind them.
    readonly property color lightShade: Qt.tint(darkShade, Qt.rgba(Theme.scheme.surface.r, Theme.scheme.surface.g,
                                                                   Theme.scheme.surface.b, 0.55))

    // The band's colour at a point `x` pixels from this box's left edge.
    function shadeAt(x) {
        const t = (x - phase * width) / Math.max(1, width)
        if (t <= 0 || t >= 1)
            return darkShade
        const k = 1 - Math.abs(2 * t - 1)
        return Qt.rgba(darkShade.r + (lightShade.r - darkShade.r) * k, darkShade.g + (lightShade.g - darkShade.g) * k,
                       darkShade.b + (lightShade.b - darkShade.b) * k, 1)
    }

    Accessible.ignored: true

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1500
        loops: Animation.Infinite
        running: shimmer.visible
    }
}
