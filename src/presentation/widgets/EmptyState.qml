import QtQuick
import QtQuick.Layouts
import Quillmere

// The placeholder of an empty result: a large faded icon (the message is its accessible label) and the
// message under it, centred.
Item {
    id: state
    objectName: "emptyState"

    property string iconName: "inbox"
    property string message

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.pageMargin, 420)
        spacing: 16
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: state.iconName
            size: 64
            label: state.message
            color: Theme.scheme.onSurfaceVariant
            opacity: 0.5
        }
        Text {
            objectName: "emptyMessage"
            Layout.fillWidth: true
            text: state.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Theme.type.bodyLarge.font
            color: Theme.scheme.onSurfaceVariant
        }
    }
}
