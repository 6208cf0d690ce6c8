import QtQuick
import Qt.labs.platform as Platform

// The desktop's own file dialog, as Qt's platform theme offers it (a portal or the desktop's dialog).
// `shown` stays false after open() when the platform offers none. resolved(url) with the file chosen,
// resolved(null) when cancelled.
Item {
    id: prompt
    objectName: "nativeFilePrompt"

    property string title
    property bool saving: false
    property var nameFilters: []
    property url folder
    property url suggestedFile
    readonly property bool shown: dialog.visible
    signal resolved(var result)

    function open() {
        dialog.open()
    }

    Platform.FileDialog {
        id: dialog
        parentWindow: prompt.Window.window
        title: prompt.title
        fileMode: prompt.saving ? Platform.FileDialog.SaveFile : Platform.FileDialog.OpenFile
        nameFilters: prompt.nameFilters
        folder: prompt.folder
        currentFile: prompt.suggestedFile
        onAccepted: prompt.resolved(dialog.file)
        onRejected: prompt.resolved(null)
    }
}
