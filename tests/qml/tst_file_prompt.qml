import QtQuick
import QtQuick.Controls
import QtTest
import Quillmere

// The program's own file dialog on the software scene graph (the one these tests run on): over a page of one
// test colour, its surface and its list area are solid, the list area in a surface colour of its own (in the
// dark theme a dark one), its rows stand one under another, and a long name shows from its start.
TestCase {
    id: testCase
    name: "FilePrompt"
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
        id: chooserComponent
        // The test home's pictures: a few rows, with room below them.
        FileChooser {
            saving: true
            title: "Export links"
            folder: "~/documents/media"
            fileName: "quillmere-links-export-20260115T093000Z-with-a-long-tail-for-the-field.png"
        }
    }
    Component {
        id: promptComponent
        FilePrompt {}
    }

    function cleanupTestCase() {
        Theme.mode = Theme.System
    }

    function sameColour(a, b) {
        return Math.abs(a.r - b.r) + Math.abs(a.g - b.g) + Math.abs(a.b - b.b) < 0.03
    }

    function openPrompt() {
        const chooser = createTemporaryObject(chooserComponent, testCase)
        const prompt = createTemporaryObject(promptComponent, testCase, { chooser: chooser })
        prompt.open()
        tryCompare(prompt, "opened", true)
        return prompt
    }

    function test_surfaces_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }

    function test_surfaces(data) {
        Theme.mode = data.dark ? Theme.Dark : Theme.Light
        const prompt = openPrompt()
        const area = findChild(prompt.contentItem, "fileListArea")
        verify(area, "the list area")
        const surface = prompt.background
        tryVerify(() => area.height > 100, 2000, "the list area has room")
        const rows = findChild(prompt.contentItem, "fileList")
        tryVerify(() => rows.count === 4, 2000, "the four pictures are listed")
        waitForRendering(prompt.contentItem)
        const image = grabImage(page.parent)

        // Below the last row the list area shows its own colour, not the page nor the dialog's surface.
        const listPoint = area.mapToItem(page.parent, area.width / 2, area.height - 12)
        const listColour = image.pixel(Math.round(listPoint.x), Math.round(listPoint.y))
        verify(sameColour(listColour, area.color),
               "the list area is " + listColour + ", not its surface " + area.color)
        verify(!sameColour(listColour, surface.color), "the list area stands apart from the dialog's surface")

        // The dialog's own surface is solid above the title, beside the list and below the buttons.
        for (const p of [[surface.width / 2, 6], [8, surface.height / 2], [surface.width - 8, surface.height / 2],
                         [surface.width / 2, surface.height - 6]]) {
            const at = surface.mapToItem(page.parent, p[0], p[1])
            const c = image.pixel(Math.round(at.x), Math.round(at.y))
            verify(sameColour(c, surface.color), "the dialog shows " + c + " at " + p + " instead of its surface")
        }
        if (data.dark) {
            const luminance = 0.2126 * listColour.r + 0.7152 * listColour.g + 0.0722 * listColour.b
            verify(luminance < 0.35, "the list area is light in the dark theme: " + listColour)
        }
        // The page behind is dimmed, not hidden, and not shown as it is.
        const outside = image.pixel(4, 4)
        verify(!sameColour(outside, pageColour), "the page behind the dialog is not dimmed")
    }

    function test_rowsAndNameLayout() {
        Theme.mode = Theme.Light
        const prompt = openPrompt()
        const rows = findChild(prompt.contentItem, "fileList")
        tryVerify(() => rows.count === 4, 2000)
        let previousBottom = -1
        for (let i = 0; i < rows.count; ++i) {
            const row = findChild(rows, "fileRow" + i)
            verify(row, "row " + i)
            verify(row.y >= previousBottom, "row " + i + " overlaps the row above")
            verify(row.contentItem.implicitHeight <= row.height, "row " + i + "'s name and details overflow it")
            previousBottom = row.y + row.height
        }
        const field = findChild(prompt.contentItem, "fileNameField")
        compare(field.cursorPosition, 0)
        compare(field.positionToRectangle(0).x >= 0, true)
        compare(field.selectedText, "quillmere-links-export-20260115T093000Z-with-a-long-tail-for-the-field")
    }
}
