import QtQuick
import QtQuick.Layouts
import Quillmere

// The placeholder of a failure: the error icon in the error colour, the message (at most four lines) and a
// Retry button.
Item {
    id: display
    objectName: "errorDisplay"

    property string message
    signal retry()

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.pageMargin, 420)
        spacing: 16
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "error_outline"
            size: 64
            label: L10n.catalog.errorSemanticLabel
            color: Theme.scheme.error
        }
        Text {
            objectName: "errorMessage"
            Layout.fillWidth: true
            text: display.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            font: Theme.type.bodyLarge.font
            color: Theme.scheme.onSurface
        }
        TonalButton {
            objectName: "retryButton"
            Layout.alignment: Qt.AlignHCenter
            text: L10n.catalog.retryButton
            iconName: "refresh"
            onClicked: display.retry()
        }
    }
}
