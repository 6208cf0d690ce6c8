import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// Shows the current notice of a snack bar queue at the bottom of its parent, one at a time.
Rectangle {
    id: host
    objectName: "snackBarHost"

    property SnackBarQueue queue
    property real bottomOffset: 16
    readonly property var style: Theme.snackBar

    visible: queue !== null && queue.showing
    z: 100
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: bottomOffset
    width: parent ? Math.min(parent.width - 32, 560) : 400
    height: row.implicitHeight + 8
    radius: style.radius
    color: queue && queue.isError ? Theme.scheme.errorContainer : style.background

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 4
        spacing: 8
        Text {
            objectName: "snackText"
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            text: host.queue ? host.queue.text : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: host.style.contentFont
            color: host.queue && host.queue.isError ? Theme.scheme.onErrorContainer : host.style.contentColor
        }
        AppButton {
            objectName: "snackAction"
            visible: host.queue !== null && host.queue.actionLabel.length > 0
            flat: true
            text: host.queue ? host.queue.actionLabel : ""
            contentItem: Text {
                text: parent.text
                textFormat: Text.PlainText
                font: Theme.type.labelLarge.font
                // The action colour is made for the plain bar's dark (or, dark theme, light) surface; on the
                // error container it would be barely readable, so there it takes the error text's colour.
                color: host.queue && host.queue.isError ? Theme.scheme.onErrorContainer : host.style.actionColor
                verticalAlignment: Text.AlignVCenter
            }
            background: null
            onClicked: host.queue.triggerAction()
        }
        ToolButton {
            objectName: "snackClose"
            implicitWidth: 40
            implicitHeight: 40
            contentItem: Icon {
                name: "close"
                size: 20
                color: host.queue && host.queue.isError ? Theme.scheme.onErrorContainer : host.style.contentColor
            }
            background: null
            onClicked: host.queue.dismiss()
        }
    }
}
