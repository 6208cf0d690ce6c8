import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// A row of an AppMenu: an optional icon (`iconName`, of the icon font), the text as written and, for the
// row of the current choice (`marked`), a check mark at the end. Draws its own highlight: no ripple, no
// shader effect.
MenuItem {
    id: entry

    property string iconName
    property bool marked: false
    property color textColor: Theme.scheme.onSurface

    implicitHeight: 48
    leftPadding: 12
    rightPadding: 12
    spacing: 12
    hoverEnabled: true
    font: Theme.type.bodyLarge.font
    indicator: null
    arrow: null

    contentItem: RowLayout {
        spacing: entry.spacing
        opacity: entry.enabled ? 1 : 0.38
        Icon {
            visible: entry.iconName.length > 0
            name: entry.iconName
            size: 20
            color: Theme.scheme.onSurfaceVariant
        }
        Text {
            objectName: "menuLabel"
            Layout.fillWidth: true
            text: entry.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: entry.font
            color: entry.textColor
        }
        Icon {
            objectName: "currentChoiceCheck"
            visible: entry.marked
            name: "check"
            size: 20
            color: Theme.scheme.primary
        }
    }

    background: Rectangle {
        implicitWidth: 200
        radius: 4
        color: Qt.rgba(Theme.scheme.onSurface.r, Theme.scheme.onSurface.g, Theme.scheme.onSurface.b,
                       entry.down ? 0.12 : entry.highlighted || entry.hovered ? 0.08 : 0)
    }
}
