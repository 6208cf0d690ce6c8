import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The develop build's sign-in diagnostics: a scrolling, selectable text and a Copy button. The text is the
// view model's (never a token) and is read again whenever the sheet opens or the facts change.
AppBottomSheet {
    id: sheet
    objectName: "signInDiagnosticsSheet"

    // A view model with diagnosticsText() and copyDiagnostics().
    property var viewModel: null
    property string text: ""

    function refresh() { text = viewModel ? viewModel.diagnosticsText() : "" }

    modal: true
    // The page behind dims towards black in both themes.
    Overlay.modal: Rectangle { color: Qt.rgba(Theme.scheme.scrim.r, Theme.scheme.scrim.g, Theme.scheme.scrim.b, 0.4) }
    height: Math.min(parent ? parent.height * 0.9 : 600, column.implicitHeight + topPadding + bottomPadding)
    onAboutToShow: refresh()

    Connections {
        target: sheet.viewModel
        ignoreUnknownSignals: true
        function onDiagnosticsChanged() { sheet.refresh() }
        function onUserChanged() { sheet.refresh() }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 16
        Label {
            text: L10n.catalog.signInDiagnosticsTitle
            textFormat: Text.PlainText
            font: Theme.type.titleLarge.font
            color: Theme.scheme.onSurface
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: (sheet.parent ? sheet.parent.height : 600) * 0.45
            clip: true
            background: Rectangle { color: Theme.scheme.surfaceContainerLow; radius: Theme.card.radius }
            TextArea {
                objectName: "diagnosticsText"
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                textFormat: TextEdit.PlainText
                text: sheet.text
                font.family: "monospace"
                font.pixelSize: Theme.type.bodySmall.font.pixelSize
                color: Theme.scheme.onSurface
                background: null
            }
        }
        TonalButton {
            objectName: "diagnosticsCopyButton"
            Layout.alignment: Qt.AlignRight
            iconName: "content_copy"
            text: L10n.catalog.signInDiagnosticsCopy
            onClicked: {
                sheet.close()
                if (sheet.viewModel) sheet.viewModel.copyDiagnostics()
            }
        }
    }
}
