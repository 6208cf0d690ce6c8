import QtQuick
import QtQuick.Controls
import Quillmere

// An on/off switch: a primary track with a light thumb when on, an outlined pale track when off.
Switch {
    id: control

    readonly property var style: Theme.switchTheme

    indicator: Rectangle {
        objectName: "track"
        implicitWidth: 52
        implicitHeight: 32
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? control.style.trackSelected : control.style.track
        border.color: control.checked ? control.style.trackOutlineSelected : control.style.trackOutline
        border.width: control.style.trackOutlineWidth

        Rectangle {
            objectName: "thumb"
            readonly property real size: control.checked ? 24 : 16
            width: size
            height: size
            radius: size / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - width - 4 : 8
            color: control.checked ? control.style.thumbSelected : control.style.thumb
            Behavior on x { NumberAnimation { duration: 100 } }
        }
    }

    contentItem: Label {
        text: control.text
        font: Theme.type.bodyLarge.font
        color: Theme.scheme.onSurface
        leftPadding: control.indicator.width + control.spacing
        verticalAlignment: Text.AlignVCenter
    }
}
