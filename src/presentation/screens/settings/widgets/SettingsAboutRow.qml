import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// One row of the about block: an icon, a title, a subtitle (and an optional second line) and an optional
// trailing icon button.
ItemDelegate {
    id: row
    property string glyph
    property color iconColor: Theme.scheme.onSurfaceVariant
    property string title
    property string subtitle
    property color subtitleColor: Theme.scheme.onSurfaceVariant
    property bool subtitleMono: false
    property string secondLine
    property color secondLineColor: Theme.scheme.onSurfaceVariant
    property string trailingIcon
    property string trailingLabel
    signal trailingClicked()

    hoverEnabled: true
    leftPadding: 16
    rightPadding: 8
    topPadding: 8
    bottomPadding: 8

    contentItem: RowLayout {
        spacing: 16
        Icon { name: row.glyph; size: 24; color: row.iconColor; Layout.alignment: Qt.AlignVCenter }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                font: Theme.type.bodyLarge.font
                color: Theme.scheme.onSurface
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.family: row.subtitleMono ? Theme.monoFamily : Theme.type.bodyMedium.font.family
                font.pixelSize: Theme.type.bodyMedium.font.pixelSize
                color: row.subtitleColor
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.secondLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall.font
                color: row.secondLineColor
            }
        }
        ToolButton {
            visible: row.trailingIcon.length > 0
            contentItem: Icon { name: row.trailingIcon; size: 20; label: row.trailingLabel }
            ToolTip.visible: hovered
            ToolTip.text: row.trailingLabel
            Accessible.name: row.trailingLabel
            onClicked: {
                row.trailingClicked()
                row.clicked()
            }
        }
    }
}
