import QtQuick
import Quillmere

// A glyph of the application's icon font, named by its ligature ("qr_code_2"). Hidden from assistive
// technologies unless it is given a label.
Text {
    id: icon

    property string name
    property real size: 24
    property string label

    text: name
    textFormat: Text.PlainText
    font.family: Theme.iconFamily
    font.pixelSize: size
    color: Theme.scheme.onSurfaceVariant
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
    renderType: Text.QtRendering
    Accessible.role: Accessible.Graphic
    Accessible.name: label
    Accessible.ignored: label.length === 0
}
