import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quillmere

// Stands in for a page that failed to build: a warning icon and a short text, in the surrounding text colour.
Item {
    id: view
    property color textColor: Theme.scheme.onSurface

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        spacing: 8
        IconImage {
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/qt/qml/Quillmere/assets/icons/warning.svg"
            sourceSize: Qt.size(40, 40)
            color: view.textColor
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppShell.fallbackErrorText
            color: view.textColor
        }
    }
}
