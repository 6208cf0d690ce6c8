import QtQuick
import QtQuick.Controls
import Quillmere

// The horizontal row of filter chips: All, Favorites, Private, Files, the categories with links and the
// tags chip that opens the tag cloud. Reads and changes the filter through the home filter bar.
ListView {
    id: bar
    objectName: "linkFilterBar"

    // The HomeFilterBar of the view model.
    property var filters

    signal tagCloudRequested()

    orientation: ListView.Horizontal
    spacing: Theme.gridUnit * 2
    implicitHeight: 48
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    leftMargin: Theme.pageMargin - Theme.gridUnit
    rightMargin: Theme.pageMargin - Theme.gridUnit

    readonly property var chips: {
        if (!filters)
            return []
        const list = [
            { key: "all", label: L10n.catalog.filterAll, icon: "", selected: filters.allSelected },
            { key: "favorites", label: L10n.catalog.filterSectionFavorites, icon: "star_outline",
              selected: filters.favoritesSelected },
            { key: "private", label: L10n.catalog.filterPrivateLinks, icon: "vpn_key", selected: filters.privateSelected },
            { key: "files", label: L10n.catalog.filterFileCaptures, icon: "insert_drive_file",
              selected: filters.filesSelected }
        ]
        const categories = filters.categoryChips
        for (let i = 0; i < categories.length; ++i)
            list.push({ key: "category", id: categories[i].id, label: categories[i].label, icon: "",
                        selected: categories[i].selected })
        list.push({ key: "tags", label: filters.tagChipLabel, icon: "local_offer", selected: filters.tagSelected })
        return list
    }

    model: chips
    delegate: HomeFilterChip {
        required property var modelData
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        objectName: "chip_" + modelData.key + (modelData.id ? "_" + modelData.id : "")
        text: modelData.label
        iconName: modelData.icon
        selected: modelData.selected
        iconColor: modelData.key === "private" && !selected ? Theme.scheme.error
                 : selected ? Theme.scheme.onPrimary : Theme.scheme.onSurfaceVariant
        onClicked: {
            switch (modelData.key) {
            case "all": bar.filters.selectAll(); break
            case "favorites": bar.filters.toggleFavorites(); break
            case "private": bar.filters.togglePrivate(); break
            case "files": bar.filters.toggleFiles(); break
            case "category": bar.filters.toggleCategory(modelData.id); break
            case "tags": bar.tagCloudRequested(); break
            }
        }
    }
}
