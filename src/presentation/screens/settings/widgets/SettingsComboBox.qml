import QtQuick
import QtQuick.Controls
import Quillmere

// A dropdown over a list of texts that draws every text as plain text (workspace names come from users).
// `placeholder` shows while no entry is selected.
ComboBox {
    id: combo
    property string placeholder

    font: Theme.type.bodyMedium.font
    hoverEnabled: true

    contentItem: Label {
        leftPadding: 12
        rightPadding: combo.indicator ? combo.indicator.width + 4 : 12
        text: combo.currentIndex >= 0 ? combo.displayText : combo.placeholder
        textFormat: Text.PlainText
        font: combo.font
        color: combo.currentIndex >= 0 ? Theme.scheme.onSurface : Theme.appColors.mutedText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        opacity: combo.enabled ? 1 : 0.38
    }

    delegate: ItemDelegate {
        required property var modelData
        required property int index
        width: ListView.view ? ListView.view.width : combo.width
        highlighted: combo.highlightedIndex === index
        hoverEnabled: true
        contentItem: Label {
            text: modelData
            textFormat: Text.PlainText
            font: combo.font
            color: Theme.scheme.onSurface
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
}
