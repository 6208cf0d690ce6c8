import QtQuick
import Quillmere

// A link's category and tags: in one row that never wraps (badges that do not fit are counted in "+N"),
// or, in the detailed form, a wrapping flow of every tag with its link count.
Row {
    id: row
    objectName: "categoryAndTags"

    // The card's row (LinkRules.row): its `categoryName`, `tags`, `tagNames` and `tagLabels`. Read as one
    // value, so that the row is worked out once for a link.
    property var link: null
    property bool detailed: false

    readonly property string categoryName: link ? link.categoryName : ""
    // The link's tags as its row gives them: [{id, name, linkCount}], most used first.
    readonly property var tags: link ? link.tags : []
    readonly property bool hasCategory: categoryName.length > 0
    // What the single-line row shows, in order ([{category, label, highlighted, accessibleName}]), and how
    // many badges did not fit.
    readonly property var fit: detailed || !link ? null
                                                 : LinkRules.tagRow(L10n.catalog, link.categoryName, link.tagNames, width)
    readonly property var singleLineItems: fit ? fit.items : []

    height: detailed ? wrapping.height : LinkStyle.badgeHeight
    spacing: LinkStyle.badgeGap

    // Counted, not listed: a row reused for another link with as many badges keeps them and only rebinds them.
    Repeater {
        model: row.singleLineItems.length
        delegate: TagBadge {
            required property int index
            readonly property var entry: index < row.singleLineItems.length ? row.singleLineItems[index] : null
            objectName: category ? "categoryBadge" : "tagBadge"
            label: entry ? entry.label : ""
            category: entry !== null && entry.category
            highlighted: entry !== null && entry.highlighted
            accessibleName: entry ? entry.accessibleName : ""
        }
    }
    Loader {
        active: row.fit !== null && row.fit.overflow > 0
        visible: active
        sourceComponent: TagOverflowBadge { count: row.fit ? row.fit.overflow : 0 }
    }

    Loader {
        id: wrapping
        objectName: "wrappingTags"
        active: row.detailed
        visible: active
        width: row.width
        sourceComponent: Flow {
            spacing: LinkStyle.badgeGap
            CategoryBadge {
                visible: row.hasCategory
                name: row.categoryName
            }
            // Counted, not listed, as the single-line row is: a list of labels as the model would be built
            // anew for every link a reused row shows.
            Repeater {
                model: row.link ? row.link.tagLabels.length : 0
                delegate: TagBadge {
                    required property int index
                    label: row.link && index < row.link.tagLabels.length ? row.link.tagLabels[index] : ""
                    highlighted: index === 0
                }
            }
        }
    }
}
