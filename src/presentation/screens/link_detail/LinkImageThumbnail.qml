import QtQuick
import QtQuick.Controls
import Quillmere

// The picture preview of a detail page: fitted (never cropped) into a 180 high box, 360 wide on a wide page
// and the full width on a narrow one; a tap opens it; a picture that does not load shows a broken-image
// glyph.
AbstractButton {
    id: thumb
    objectName: "imageThumbnail"

    property url source
    property string semanticLabel
    property real boxWidth: 600
    // The colour the box sits on.
    property color cornerColor: Theme.scheme.surface

    implicitWidth: boxWidth >= 600 ? 360 : boxWidth
    implicitHeight: 180
    hoverEnabled: true
    // Reached by Tab only: a click leaves the keys with the page it lies on.
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: semanticLabel

    background: Rectangle {
        radius: DetailStyle.thumbnailRadius
        color: Theme.scheme.surfaceContainerHighest
        clip: true
        Image {
            id: picture
            anchors.fill: parent
            anchors.margins: 1
            source: thumb.source
            // Decoded small: the preview never holds a full-size picture.
            sourceSize.height: 360
            fillMode: Image.PreserveAspectFit
            horizontalAlignment: Image.AlignLeft
            asynchronous: true
            cache: false
        }
        // The picture's corners are cut to the box's rounding by pieces in the colour around the box: a
        // rectangle clips only square, and a mask effect needs a GPU.
        Repeater {
            model: 4
            Canvas {
                required property int index
                readonly property real r: DetailStyle.thumbnailRadius
                width: r
                height: r
                x: index === 1 || index === 2 ? parent.width - r : 0
                y: index >= 2 ? parent.height - r : 0
                rotation: index * 90
                visible: picture.status === Image.Ready
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.fillStyle = thumb.cornerColor
                    ctx.beginPath()
                    ctx.moveTo(0, 0)
                    ctx.lineTo(r, 0)
                    ctx.arc(r, r, r, 1.5 * Math.PI, Math.PI, true)
                    ctx.closePath()
                    ctx.fill()
                }
                Connections {
                    target: thumb
                    function onCornerColorChanged() { requestPaint() }
                }
            }
        }
        Icon {
            anchors.centerIn: parent
            visible: picture.status === Image.Error
            name: "broken_image"
            size: 40
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.scheme.onSurface
            opacity: thumb.pressed ? 0.12 : thumb.hovered ? 0.06 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
    }
}
