import QtQuick
import QtQuick.Controls
import Quillmere

// The search field of list screens: a pill in surface container high.
TextField {
    id: bar

    readonly property var style: Theme.searchBar

    font: style.textFont
    color: style.textColor
    placeholderTextColor: style.hintColor
    selectionColor: Theme.scheme.primary
    selectedTextColor: Theme.scheme.onPrimary
    leftPadding: style.paddingHorizontal
    rightPadding: style.paddingHorizontal
    topPadding: style.paddingVertical
    bottomPadding: style.paddingVertical
    implicitHeight: 56
    verticalAlignment: TextInput.AlignVCenter

    background: Rectangle {
        radius: bar.style.radius
        color: bar.style.background
    }
}
