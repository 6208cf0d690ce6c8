import QtQuick
import QtTest
import Quillmere

// The parts of the filter and category screens: outside text stays plain, the chips draw their
// state, and the quick search clears itself.
TestCase {
    id: testCase
    name: "LibraryComponents"
    width: 640
    height: 480
    visible: true
    when: windowShown

    readonly property string markup: "<img src=\"http://127.0.0.1:9/x.png\"> <b>Bold</b>"

    Component {
        id: tileComponent
        CategoryTile {
            width: 600
            name: testCase.markup
            icon: "flight"
            tint: "#1E88E5"
            tintBackground: "#1E1E88E5"
            linkCountText: "2 links"
        }
    }
    Component {
        id: chipComponent
        FilterScreenChip { text: testCase.markup; labelSize: 17 }
    }
    Component {
        id: searchComponent
        FilterQuickSearch { width: 300; placeholderText: "Search tags" }
    }

    SignalSpy { id: editedSpy; signalName: "edited" }

    function test_aCategoryRowShowsItsNamePlainAndItsIconInItsColour() {
        const tile = createTemporaryObject(tileComponent, testCase)
        const name = findChild(tile, "categoryName")
        compare(name.text, markup)
        compare(name.textFormat, Text.PlainText)
        compare(findChild(tile, "categoryCount").text, "2 links")
        const icon = findChild(tile, "categoryIcon")
        compare(icon.name, "flight")
        verify(Qt.colorEqual(icon.color, "#1E88E5"))
        const circle = findChild(tile, "categoryCircle")
        compare(circle.width, 40)
        verify(Qt.colorEqual(circle.color, "#1E1E88E5"))
    }

    function test_aSelectedChipIsBoldAndTakesItsOwnSize() {
        const chip = createTemporaryObject(chipComponent, testCase)
        const label = findChild(chip, "filterChipLabel")
        compare(label.textFormat, Text.PlainText)
        compare(label.font.pixelSize, 17)
        compare(label.font.weight, Font.Medium)
        chip.checked = true
        compare(label.font.weight, Font.Bold)
        // A tap reports it; the screen's view model decides the selection.
        chip.checked = false
        mouseClick(chip)
        compare(chip.checked, false)
    }

    function test_theQuickSearchClearsItselfAndReportsTheEmptyText() {
        const field = createTemporaryObject(searchComponent, testCase)
        editedSpy.target = field
        const clear = findChild(field, "quickSearchClear")
        verify(!clear.visible)
        field.forceActiveFocus()
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_B)
        compare(field.text, "ab")
        compare(editedSpy.count, 2)
        verify(clear.visible)
        mouseClick(clear)
        compare(field.text, "")
        compare(editedSpy.count, 3)
        compare(editedSpy.signalArguments[2][0], "")
        verify(!clear.visible)
    }
}
