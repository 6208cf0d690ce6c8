import QtQuick
import QtQuick.Dialogs

// The file dialog of the platform actions: resolved(url) with the chosen file, resolved(null) when cancelled.
FileDialog {
    id: dialog
    objectName: "filePrompt"

    property bool saving: false
    property url suggestedFile
    signal resolved(var result)

    fileMode: saving ? FileDialog.SaveFile : FileDialog.OpenFile
    currentFile: suggestedFile
    onAccepted: resolved(selectedFile)
    onRejected: resolved(null)
}
