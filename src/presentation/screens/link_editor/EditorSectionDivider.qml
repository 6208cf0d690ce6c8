import QtQuick
import QtQuick.Layouts
import Quillmere

// A rule, the section's label in small, widely spaced monospaced type, and another rule.
RowLayout {
    id: divider
    property string label
    spacing: 12
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.scheme.outlineVariant }
    Text {
        text: divider.label
        textFormat: Text.PlainText
        font.family: Theme.monoFamily
        font.pixelSize: Theme.type.labelSmall.font.pixelSize
        font.letterSpacing: 1.5
        color: Theme.appColors.mutedText
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.scheme.outlineVariant }
}
