import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmere

// The application's one menu: the plain popup surface of the theme (no elevation shader, so it draws under
// the software scene graph too) and AppMenuItem rows. Its Material theme is set here as well as on the
// window, so a menu made before the window knows its theme still draws the theme's colours.
Menu {
    id: menu

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.elevation: 0
    padding: 4
    margins: 8
    // As wide as its longest row needs (labels grow in other languages), at least 200.
    property real widestItem: 0
    function measureItems() {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i)
            if (item && item.visible)
                widest = Math.max(widest, item.implicitWidth)
        }
        widestItem = widest
    }
    onAboutToShow: measureItems()
    implicitWidth: Math.max(200, widestItem + leftPadding + rightPadding)
    delegate: AppMenuItem {}
    background: AppPopupSurface {}
}
