import QtQuick
import Quillmere

// Created over updated, each a calendar glyph and the date; on the hero in white, elsewhere muted.
Column {
    id: stamps

    property string created
    property string updated
    property bool onHero: false
    readonly property color tint: onHero ? DetailStyle.onHero : Theme.appColors.mutedText

    spacing: 2
    Repeater {
        model: [
            { icon: "calendar_today", text: stamps.created, label: L10n.catalog.detailCreatedLabel },
            { icon: "update", text: stamps.updated, label: L10n.catalog.detailUpdatedLabel }
        ]
        delegate: Row {
            required property var modelData
            spacing: 4
            opacity: stamps.onHero ? 0.7 : 1
            Accessible.name: modelData.label + " " + modelData.text
            Icon { name: modelData.icon; size: 12; color: stamps.tint; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: modelData.text
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: DetailStyle.smallSize
                font.weight: Font.Medium
                color: stamps.tint
            }
        }
    }
}
