import QtQuick
import Quillmere

// Created over updated, each a calendar glyph and the date; on the hero in white at 70 %, elsewhere muted.
// The two lines shrink to fit the width they are given (never grow), aligned left.
Item {
    id: stamps

    property string created
    property string updated
    property bool onHero: false
    // The width the lines may take; not limited while negative.
    property real availableWidth: -1
    readonly property color tint: onHero ? DetailStyle.onHero : Theme.appColors.mutedText
    readonly property real fit: availableWidth >= 0 && lines.implicitWidth > availableWidth
                                ? Math.max(0, availableWidth) / lines.implicitWidth : 1

    implicitWidth: lines.implicitWidth * fit
    implicitHeight: lines.implicitHeight * fit

    Column {
        id: lines
        objectName: "timestampLines"
        spacing: 2
        scale: stamps.fit
        transformOrigin: Item.TopLeft
        Repeater {
            model: [
                { icon: "calendar_today", text: stamps.created, label: L10n.catalog.detailCreatedLabel },
                { icon: "update", text: stamps.updated, label: L10n.catalog.detailUpdatedLabel }
            ]
            delegate: Row {
                required property var modelData
                spacing: 4
                opacity: stamps.onHero ? 0.7 : 1
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.label + " " + modelData.text
                Icon { name: modelData.icon; size: 12; color: stamps.tint; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: modelData.text
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: DetailStyle.smallSize
                    font.weight: Font.Medium
                    color: stamps.tint
                    Accessible.ignored: true
                }
            }
        }
    }
}
