import QtQuick
import Quillmere

// The list's placeholder while it loads: eight shimmering skeleton rows, not scrollable.
Column {
    id: list
    objectName: "linkListSkeleton"

    property string viewMode: "normal"

    Accessible.ignored: true
    Repeater {
        model: 8
        delegate: LinkCardSkeleton {
            width: list.width
            viewMode: list.viewMode
        }
    }
}
