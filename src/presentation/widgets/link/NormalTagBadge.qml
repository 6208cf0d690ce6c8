import QtQuick
import Quillmere

// Any tag of a link after the first.
TagBadge {
    objectName: "normalTagBadge"
    highlighted: false
}
