import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// Saving all links to a JSON export file and restoring links from one (or, signed in, from an HTTPS address).
Page {
    id: page
    objectName: "linksExportImportScreen"
    required property LinksExportImportViewModel viewModel
    // The scrolling list, for moving to the progress below the cards.
    readonly property alias flickable: flick

    background: Rectangle { color: Theme.scheme.surface }

    header: SettingsPageBar {
        title: L10n.catalog.linksExportImportSectionTitle
        scrolledUnder: !flick.atYBeginning
        onBackRequested: if (AppShell.router) AppShell.router.pop()
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: section.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        LinksExportImportSection {
            id: section
            width: Math.min(flick.width - 2 * Theme.pageMargin, Theme.readableWidth)
            x: (flick.width - width) / 2
            y: 16
            viewModel: page.viewModel
        }
    }
}
