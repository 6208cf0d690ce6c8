import QtQuick
import Quillmere

// A placeholder block of the loading skeleton in the surface-container-highest colour; inside a
// ShimmerLoading (`shimmer`) it paints its share of the sweeping band.
Rectangle {
    id: box

    property Item shimmer: null
    // This block's left edge in the shimmer's box, measured again on every frame of the sweep (layouts place
    // the block after it is made).
    readonly property real offset: shimmer ? (shimmer.phase, x, width, mapToItem(shimmer, 0, 0).x) : 0
    readonly property real bandStart: shimmer ? shimmer.phase * shimmer.width - offset : 0
    readonly property real bandWidth: shimmer ? Math.max(1, shimmer.width) : 1

    function clamp(p) { return Math.max(0, Math.min(1, p)) }

    color: Theme.scheme.surfaceContainerHighest
    gradient: shimmer ? band : null

    Gradient {
        id: band
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: box.shimmer ? box.shimmer.shadeAt(box.offset) : box.color }
        GradientStop { position: box.clamp(box.bandStart / Math.max(1, box.width)); color: box.shimmer ? box.shimmer.darkShade : box.color }
        GradientStop { position: box.clamp((box.bandStart + box.bandWidth / 2) / Math.max(1, box.width)); color: box.shimmer ? box.shimmer.lightShade : box.color }
        GradientStop { position: box.clamp((box.bandStart + box.bandWidth) / Math.max(1, box.width)); color: box.shimmer ? box.shimmer.darkShade : box.color }
        GradientStop { position: 1; color: box.shimmer ? box.shimmer.shadeAt(box.offset + box.width) : box.color }
    }
}
