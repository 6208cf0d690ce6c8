import QtQuick
import Quillmere

// The title of a section of the filter screen: upper-cased, in the large label style.
Text {
    textFormat: Text.PlainText
    font.family: Theme.type.labelLarge.font.family
    font.pixelSize: Theme.type.labelLarge.font.pixelSize
    font.weight: Theme.type.labelLarge.font.weight
    font.letterSpacing: 0.8
    color: Theme.scheme.onSurfaceVariant
    elide: Text.ElideRight
}
