import QtQuick
import Quillmere

// The title of a section of the team screens, small and in the primary colour.
Text {
    objectName: "workspaceSectionHeader"
    property string title
    text: title
    textFormat: Text.PlainText
    elide: Text.ElideRight
    font: Theme.type.titleSmall.font
    color: Theme.scheme.primary
    topPadding: 8
    bottomPadding: 4
}
