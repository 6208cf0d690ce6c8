import QtQuick
import Quillmere

// A link's category and tags: in one row that never wraps (badges that do not fit are counted in "+N"),
// or, in the detailed form, a wrapping flow of every tag with its link count.
Row {
    id: row
    objectName: "categoryAndTags"

    property string categoryName
    // The link's tags as its row gives them: [{id, name, linkCount}], most used first.
    property var tags: []
    property bool detailed: false

    readonly property bool hasCategory: categoryName.length > 0
    readonly property var fit: detailed ? null : LinkRules.fitTags(categoryName, tags, width)
    // What the single-line row shows: [{kind: "category"|"tag", label, highlighted}].
    readonly property var singleLineItems: {
        if (detailed)
            return []
        const items = []
        let left = fit.shown
        if (hasCategory && left > 0) {
            items.push({ kind: "category", label: categoryName, highlighted: false })
            --left
        }
        for (let i = 0; i < fit.labels.length && left > 0; ++i, --left)
            items.push({ kind: "tag", label: fit.labels[i], highlighted: i === 0 })
        return items
    }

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
            category: entry !== null && entry.kind === "category"
            highlighted: entry !== null && entry.highlighted
        }
    }
    Loader {
        active: !row.detailed && row.fit.overflow > 0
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
            Repeater {
                model: LinkRules.userTags(row.tags)
                delegate: TagBadge {
                    required property var modelData
                    required property int index
                    label: LinkRules.tagLabel(modelData.name, modelData.linkCount, true)
                    highlighted: index === 0
                }
            }
        }
    }
}
