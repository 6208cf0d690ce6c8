import QtQuick
import QtQuick.Controls
import Quillmere

// A card: the surface of one grouped piece of content, with the card theme's margin outside its border.
Control {
    id: card

    readonly property var style: Theme.card

    leftInset: style.marginHorizontal
    rightInset: style.marginHorizontal
    topInset: style.marginVertical
    bottomInset: style.marginVertical
    leftPadding: leftInset + 16
    rightPadding: rightInset + 16
    topPadding: topInset + 16
    bottomPadding: bottomInset + 16

    background: Rectangle {
        color: card.style.color
        radius: card.style.radius
        border.color: card.style.borderColor
        border.width: card.style.borderWidth
    }
}
