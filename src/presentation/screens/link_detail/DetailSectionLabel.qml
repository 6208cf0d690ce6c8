import QtQuick
import Quillmere

// The small spaced capitals over a section.
Text {
    textFormat: Text.PlainText
    font.family: Theme.monoFamily
    font.pixelSize: DetailStyle.sectionLabelSize
    font.weight: Font.DemiBold
    font.letterSpacing: 2
    color: Theme.appColors.mutedText
    elide: Text.ElideRight
}
