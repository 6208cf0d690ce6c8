import QtQuick
import QtQuick.Controls
import QtTest
import Quillmere

// Every kind of popup the application opens draws a surface of its own on the software scene graph (the one
// these tests run on): over a page of one test colour, no point inside the popup's background shows the
// page, and in the dark theme the surface is dark.
TestCase {
    id: testCase
    name: "PopupSurfaces"
    width: 800
    height: 700
    visible: true
    when: windowShown

    readonly property color pageColour: "#ff00ff"

    Rectangle {
        id: page
        anchors.fill: parent
        color: testCase.pageColour
    }

    Component {
        id: menuComponent
        AppMenu {
            x: 40; y: 40
            AppMenuItem { text: "Compact"; iconName: "view_headline"; marked: true }
            AppMenuItem { text: "Settings"; iconName: "settings" }
        }
    }
    Component {
        id: contextMenuComponent
        ContextMenu {
            x: 40; y: 40
            entries: [{ label: "Open", icon: "open_in_new" }, { label: "Delete", icon: "delete_outline" }]
        }
    }
    Component {
        id: comboComponent
        AppComboBox {
            x: 40; y: 40
            width: 260
            model: ["English", "Deutsch", "Français"]
            selectedIndex: 1
        }
    }
    Component {
        id: categoryComponent
        CategorySelector {
            x: 40; y: 40
            width: 300
            choices: [{ name: "None", color: "" }, { name: "Recipes", color: "#4caf50" }]
            currentIndex: 1
        }
    }
    Component {
        id: workspaceComponent
        WorkspaceSelectorDropdown {
            x: 40; y: 40
            closedLabel: "Personal"
            selectedIndex: 0
            choices: [{ id: "a", label: "Personal", team: false, disabled: false },
                      { id: "b", label: "Recipes", team: true, disabled: false }]
        }
    }
    Component {
        id: homeBarComponent
        HomeAppBar { width: testCase.width; viewMode: 1 }
    }
    Component {
        id: confirmComponent
        ConfirmDialog { title: "Delete link"; message: "Sure?"; confirmLabel: "Delete"; cancelLabel: "Cancel" }
    }
    Component {
        id: sheetComponent
        ChoiceSheet { title: "Share"; entries: [{ label: "Copy link", icon: "" }, { label: "Send by e-mail", icon: "" }] }
    }
    Component {
        id: bottomSheetComponent
        AppBottomSheet {
            height: 240
            Label { text: "Tags" }
        }
    }

    function init() {
        Theme.mode = Theme.Light
    }

    function cleanupTestCase() {
        Theme.mode = Theme.System
    }

    function showsPage(c) {
        return Math.abs(c.r - pageColour.r) + Math.abs(c.g - pageColour.g) + Math.abs(c.b - pageColour.b) < 0.25
    }

    // Points inside the surface, clear of its rounded corners and of the rows' own highlights' edges.
    function checkSurface(surface, what, dark, corner) {
        verify(surface, what)
        tryVerify(() => surface.width > 20 && surface.height > 20, 2000, what + " has a size")
        const image = grabImage(page.parent)
        const inset = corner || 12
        const points = [[surface.width / 2, surface.height / 2], [inset, inset], [surface.width - inset, inset],
                        [inset, surface.height - inset], [surface.width - inset, surface.height - inset]]
        for (const p of points) {
            const at = surface.mapToItem(page.parent, p[0], p[1])
            const c = image.pixel(Math.round(at.x), Math.round(at.y))
            verify(!showsPage(c), what + " shows the page at " + Math.round(at.x) + "," + Math.round(at.y))
            if (dark) {
                const luminance = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b
                verify(luminance < 0.35, what + " is light in the dark theme: " + c)
            }
        }
    }

    function openedPopup(popup) {
        tryCompare(popup, "opened", true)
        return popup
    }

    function test_everyPopupKindHidesThePage_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }

    function test_everyPopupKindHidesThePage(data) {
        Theme.mode = data.dark ? Theme.Dark : Theme.Light

        const menu = createTemporaryObject(menuComponent, page)
        menu.open()
        checkSurface(openedPopup(menu).background, "menu", data.dark)
        menu.close()

        const context = createTemporaryObject(contextMenuComponent, page)
        context.open()
        checkSurface(openedPopup(context).background, "context menu", data.dark)
        context.close()

        const combo = createTemporaryObject(comboComponent, page)
        checkSurface(combo.background, "closed drop-down", data.dark)
        combo.popup.open()
        checkSurface(openedPopup(combo.popup).background, "drop-down list", data.dark)
        combo.popup.close()

        const category = createTemporaryObject(categoryComponent, page)
        const categoryBox = findChild(category, "categoryBox")
        categoryBox.popup.open()
        checkSurface(openedPopup(categoryBox.popup).background, "category drop-down", data.dark)
        categoryBox.popup.close()

        const workspace = createTemporaryObject(workspaceComponent, page)
        mouseClick(workspace)
        const workspaceMenu = findChild(workspace, "workspaceSelectorMenu")
        checkSurface(openedPopup(workspaceMenu).background, "workspace selector", data.dark)
        workspaceMenu.close()

        const bar = createTemporaryObject(homeBarComponent, page)
        mouseClick(findChild(bar, "homeMoreButton"))
        const more = findChild(bar, "homeMoreMenu")
        checkSurface(openedPopup(more).background, "home more menu", data.dark)
        more.close()

        const confirm = createTemporaryObject(confirmComponent, page)
        confirm.open()
        checkSurface(openedPopup(confirm).background, "confirm dialog", data.dark)
        confirm.close()

        const sheet = createTemporaryObject(sheetComponent, page)
        sheet.open()
        checkSurface(openedPopup(sheet).background, "choice sheet", data.dark, 40)
        sheet.close()

        const bottom = createTemporaryObject(bottomSheetComponent, page)
        bottom.open()
        checkSurface(openedPopup(bottom).background, "bottom sheet", data.dark, 40)
        bottom.close()
    }

    // The drop-down keeps showing the stored choice when its labels change, as on a language switch.
    function test_aDropDownKeepsTheStoredChoiceWhenItsLabelsChange() {
        const combo = createTemporaryObject(comboComponent, page)
        compare(combo.currentIndex, 1)
        combo.model = ["Anglais", "Allemand", "Français"]
        tryCompare(combo, "currentIndex", 1)
        compare(combo.displayText, "Allemand")
        combo.selectedIndex = 2
        compare(combo.currentIndex, 2)
    }
}
