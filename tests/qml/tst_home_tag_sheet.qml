import QtQuick
import QtTest
import Quillmere
import QuillmereTest

// The tag sheet of the home page over the application's own library: choosing a tag filters the list by it
// and closes the sheet; the chips keep their text off their edges.
TestCase {
    id: testCase
    name: "HomeTagSheet"
    width: 900
    height: 640
    visible: true
    when: windowShown

    HomeHarness { id: harness }

    Component {
        id: pageComponent
        HomePage {
            width: testCase.width
            height: testCase.height
            viewModel: harness.viewModel
        }
    }

    property Item page: null

    function init() {
        harness.open()
    }

    function cleanup() {
        if (page)
            page.destroy()
        wait(0)
        harness.close()
    }

    function saveLibrary() {
        harness.saveLink("Sourdough", "https://bread.example.org/a", "web", 10, ["baking"])
        harness.saveLink("Rye", "https://bread.example.org/b", "web", 9, ["baking", "grain"])
        harness.saveLink("Tomatoes", "https://garden.example.org/c", "web", 8, ["garden"])
    }

    function openSheet() {
        page = pageComponent.createObject(testCase)
        verify(page !== null)
        tryVerify(() => harness.listSettled(3), 10000)
        const sheet = findChild(page, "tagCloudSheet")
        verify(sheet !== null)
        mouseClick(findChild(page, "chip_tags"))
        tryVerify(() => sheet.opened, 3000, "the sheet opened")
        return sheet
    }

    function chipOf(sheet, tagId) {
        const chip = findChild(sheet.contentItem, "tagCloudChip_" + tagId)
        verify(chip !== null, "the sheet offers " + tagId)
        tryVerify(() => chip.width > 0 && chip.height > 0)
        return chip
    }

    function test_choosingATagFiltersTheListAndClosesTheSheet() {
        saveLibrary()
        const sheet = openSheet()
        mouseClick(chipOf(sheet, "tag-baking"))
        tryVerify(() => !sheet.visible, 3000, "the sheet closed")
        compare(harness.filteredTagIds(), ["tag-baking"])
        tryVerify(() => harness.listSettled(2), 10000, "the list shows the tag's links")
    }

    function test_aChipsNameStandsOffBothItsEdges() {
        saveLibrary()
        const chip = chipOf(openSheet(), "tag-garden")
        const label = chip.contentItem
        verify(label.x >= 8, "left padding " + label.x)
        fuzzyCompare(label.x, chip.width - label.x - label.width, 1)
    }
}
