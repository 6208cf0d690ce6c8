import QtQuick
import QtQuick.Controls

// The application's root view; the host program places it in its main window.
Page {
    id: root

    Label {
        anchors.centerIn: parent
        text: "Quillmere"
        font.pixelSize: 28
    }
}
