import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The row of the account screens that opens the export and import screen.
ItemDelegate {
    id: tile
    objectName: "linksExportImportNavTile"
    hoverEnabled: true
    leftPadding: 16
    rightPadding: 16
    Accessible.name: L10n.catalog.linksExportImportOpenButton
    onClicked: if (AppShell.router) AppShell.router.push("/account/export-import")

    contentItem: RowLayout {
        spacing: 16
        Icon { name: "import_export"; size: 24 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: L10n.catalog.linksExportImportOpenButton
                textFormat: Text.PlainText
                font: Theme.type.bodyLarge.font
                color: Theme.scheme.onSurface
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: L10n.catalog.linksExportImportOpenSubtitle
                textFormat: Text.PlainText
                font: Theme.type.bodyMedium.font
                color: Theme.scheme.onSurfaceVariant
                elide: Text.ElideRight
            }
        }
        Icon { name: "chevron_right"; size: 22 }
    }
}
