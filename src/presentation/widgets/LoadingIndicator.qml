import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The placeholder of a wait: a circular progress indicator (the message is its accessible label) and the
// message under it.
Item {
    id: loading
    objectName: "loadingIndicator"

    property string message

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.pageMargin, 420)
        spacing: 16
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: loading.visible
            Accessible.name: loading.message
        }
        Text {
            Layout.fillWidth: true
            visible: loading.message.length > 0
            text: loading.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Theme.type.bodyMedium.font
            color: Theme.scheme.onSurfaceVariant
        }
    }
}
