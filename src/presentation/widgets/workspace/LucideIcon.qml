import QtQuick
import Quillmere

// An icon of the team and workspace screens, named by its Lucide name and drawn through the fixed table
// (LucideIconTable); an unknown name draws the empty circle.
Icon {
    property string iconName
    name: LucideIconTable.resolve(iconName)
}
