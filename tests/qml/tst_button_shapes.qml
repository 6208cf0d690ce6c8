import QtQuick
import QtQuick.Controls
import QtTest
import Quillmere

// The shared buttons and the drop-down draw their fill or frame over their whole height, as tall as the
// controls beside them, and their label stands out from that fill in both themes.
TestCase {
    id: testCase
    name: "ButtonShapes"
    width: 600
    height: 300
    visible: true
    when: windowShown

    readonly property color pageColour: "#ff00ff"

    Rectangle {
        id: page
        anchors.fill: parent
        color: testCase.pageColour
    }

    Component { id: plainButton; AppButton { x: 40; y: 40; text: "Retry" } }
    Component { id: highlightedButton; AppButton { x: 40; y: 40; text: "Save"; highlighted: true } }
    Component { id: destructiveButton; AppButton { x: 40; y: 40; text: "Delete"; destructive: true } }
    Component { id: flatButton; AppButton { x: 40; y: 40; text: "Cancel"; flat: true } }
    Component { id: elevatedButton; AppElevatedButton { x: 40; y: 40; text: "Move link" } }
    Component { id: outlinedButton; OutlinedButton { x: 40; y: 40; text: "Keep local version"; iconName: "phone_android" } }
    Component { id: tonalButton; TonalButton { x: 40; y: 40; text: "Add"; iconName: "add" } }
    Component { id: dropDown; AppComboBox { x: 40; y: 40; width: 240; model: ["English", "Deutsch"]; selectedIndex: 0 } }
    Component { id: textField; AppTextField { x: 40; y: 40; width: 240; placeholderText: "Title" } }

    function init() {
        Theme.mode = Theme.Light
    }

    function cleanupTestCase() {
        Theme.mode = Theme.System
    }

    function linear(channel) {
        return channel <= 0.03928 ? channel / 12.92 : Math.pow((channel + 0.055) / 1.055, 2.4)
    }

    function luminance(c) {
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b)
    }

    function contrast(a, b) {
        const la = luminance(a)
        const lb = luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    // The item that draws the button's text: the first one under the content item showing it.
    function labelOf(item, text) {
        if (item.text === text && item.color !== undefined)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = labelOf(item.children[i], text)
            if (found)
                return found
        }
        return null
    }

    function showsPage(c) {
        return Math.abs(c.r - pageColour.r) + Math.abs(c.g - pageColour.g) + Math.abs(c.b - pageColour.b) < 0.25
    }

    function buttons() {
        // `fill` is the role the button is filled with (none: it stands on the page's surface), `label` the
        // role its text must take on that fill, `height` the height of the buttons it sits beside.
        return [
            { tag: "plain", component: plainButton, fill: "secondaryContainer", label: "onSecondaryContainer", height: 40 },
            { tag: "highlighted", component: highlightedButton, fill: "primary", label: "onPrimary", height: 40 },
            { tag: "destructive", component: destructiveButton, fill: "error", label: "onError", height: 40 },
            { tag: "flat", component: flatButton, fill: "", label: "primary", height: 40 },
            { tag: "elevated", component: elevatedButton, fill: "primary", label: "onPrimary", height: 48 },
            { tag: "outlined", component: outlinedButton, fill: "", label: "primary", height: 40 },
            { tag: "tonal", component: tonalButton, fill: "secondaryContainer", label: "onSecondaryContainer", height: 40 },
        ]
    }

    function test_aButtonDrawsItsWholeHeightWithAReadableLabel_data() {
        const rows = []
        for (const dark of [false, true]) {
            for (const row of buttons()) {
                const copy = Object.assign({}, row)
                copy.tag = row.tag + (dark ? " dark" : " light")
                copy.dark = dark
                rows.push(copy)
            }
        }
        return rows
    }

    function test_aButtonDrawsItsWholeHeightWithAReadableLabel(data) {
        Theme.mode = data.dark ? Theme.Dark : Theme.Light
        const button = createTemporaryObject(data.component, page)
        verify(button)
        waitForRendering(button)

        compare(button.height, data.height, "as tall as the buttons beside it")
        compare(button.background.y, 0, "the background starts at the button's top")
        compare(button.background.height, button.height, "the background fills the button's height")

        const label = labelOf(button.contentItem, button.text)
        verify(label, "the label is found")
        const fill = data.fill.length > 0 ? Theme.scheme[data.fill] : Theme.scheme.surface
        verify(Qt.colorEqual(label.color, Theme.scheme[data.label]),
               "the label is " + data.label + ", not " + label.color)
        verify(contrast(label.color, fill) >= 4.5,
               "the label " + label.color + " on " + fill + " has a contrast of " + contrast(label.color, fill))

        if (data.fill.length > 0) {
            // The fill reaches the top and bottom rows of the button.
            const image = grabImage(page.parent)
            for (const y of [2, button.height - 3]) {
                const at = button.mapToItem(page.parent, button.width / 2, y)
                verify(!showsPage(image.pixel(Math.round(at.x), Math.round(at.y))),
                       "the fill is missing at y " + y)
            }
        }
    }

    function test_aDropDownsFrameIsAsTallAsATextField_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }

    function test_aDropDownsFrameIsAsTallAsATextField(data) {
        Theme.mode = data.dark ? Theme.Dark : Theme.Light
        const combo = createTemporaryObject(dropDown, page)
        const field = createTemporaryObject(textField, page)
        waitForRendering(combo)
        compare(combo.background.y, 0)
        compare(combo.background.height, combo.height)
        compare(combo.height, field.height)
    }
}
