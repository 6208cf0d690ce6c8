import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The content-language picker of a link's form: a small label over a drop-down of the languages. A new
// choice is passed to `changed` ("" for the unknown language); choosing the current one passes nothing.
ColumnLayout {
    id: field
    objectName: "linkDetailLanguageField"

    property string code
    property bool editable: true
    signal languageChosen(string code)

    spacing: 6

    LinkDetailLanguageChoice {
        id: choice
        code: field.code
    }

    // Labelled like the form's other fields ("Category", "Tags", "Save to").
    Text {
        objectName: "languageLabel"
        text: L10n.catalog.detailContentLanguage
        textFormat: Text.PlainText
        font: Theme.type.titleSmall.font
        color: Theme.scheme.onSurface
    }
    AppComboBox {
        objectName: "languageCombo"
        Layout.fillWidth: true
        enabled: field.editable
        model: choice.options
        textRole: "label"
        selectedIndex: choice.currentIndex
        onActivated: (index) => {
            const chosen = choice.choose(index)
            if (chosen !== undefined && chosen !== null)
                field.languageChosen(chosen)
        }
    }
}
