import QtQuick
import Quillmere

// The name of a link's category in a small box of the category colours.
TagBadge {
    objectName: "categoryBadge"

    property string name

    label: name
    category: true
}
