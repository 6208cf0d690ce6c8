import QtQuick
import Quillmere

// The first tag of a link.
TagBadge {
    objectName: "highlightedTagBadge"
    highlighted: true
}
