import QtQuick
import Quillmere

// A link's category and tags: in one row that never wraps (badges that do not fit are counted in "+N"),
// or, in the detailed form, a wrapping flow of every tag with its link count.
Item {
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

    implicitHeight: detailed ? flow.implicitHeight : LinkStyle.badgeHeight

    Row {
        objectName: "singleLineTags"
        visible: !row.detailed
        spacing: LinkStyle.badgeGap
        Repeater {
            model: row.singleLineItems
            delegate: Loader {
                id: badgeLoader
                required property var modelData
                sourceComponent: modelData.kind === "category" ? categoryBadge : tagBadge
                Component {
                    id: categoryBadge
                    CategoryBadge { name: badgeLoader.modelData.label }
                }
                Component {
                    id: tagBadge
                    TagBadge { label: badgeLoader.modelData.label; highlighted: badgeLoader.modelData.highlighted }
                }
            }
        }
        TagOverflowBadge {
            visible: !row.detailed && row.fit.overflow > 0
            count: row.detailed ? 0 : row.fit.overflow
        }
    }

    Flow {
        id: flow
        objectName: "wrappingTags"
        visible: row.detailed
        width: row.width
        spacing: LinkStyle.badgeGap
        CategoryBadge {
            visible: row.detailed && row.hasCategory
            name: row.categoryName
        }
        Repeater {
            model: row.detailed ? LinkRules.userTags(row.tags) : []
            delegate: TagBadge {
                required property var modelData
                required property int index
                label: LinkRules.tagLabel(modelData.name, modelData.linkCount, true)
                highlighted: index === 0
            }
        }
    }
}
