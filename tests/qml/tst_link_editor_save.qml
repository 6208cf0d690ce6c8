import QtQuick
import QtQuick.Controls
import QtTest
import Quillmere
import QuillmereTest

// The editor page over a real database: what a user types and confirms is what the save stores.
Item {
    id: root
    width: 900
    height: 1400

    LinkEditorHarness { id: harness }

    Component {
        id: screenComponent
        LinkEditorScreen { width: 900; height: 1400 }
    }

    TestCase {
        name: "LinkEditorSave"
        when: windowShown

        function findNamed(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            const kids = item.children
            for (let i = 0; i < kids.length; ++i) {
                const found = findNamed(kids[i], name)
                if (found)
                    return found
            }
            return null
        }

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_aTagConfirmedWithEnterIsStoredOnSave() {
            harness.openAddEditor()
            const page = createTemporaryObject(screenComponent, root, { viewModel: harness.viewModel })
            verify(page)
            waitForRendering(page)

            const url = findNamed(page, "urlField")
            verify(url)
            tryVerify(() => url.activeFocus, 2000, "the address has focus when the editor opens")
            typeText("https://example.com/tagged")

            const tagInput = findNamed(page, "tagInput")
            verify(tagInput)
            mouseClick(tagInput)
            typeText("reading")
            keyClick(Qt.Key_Return)
            tryVerify(() => findNamed(page, "tagChip_reading") !== null, 2000)
            compare(tagInput.text, "")

            mouseClick(findNamed(page, "saveButton"))
            tryVerify(() => harness.savedLinkCount() === 1, 5000)
            tryVerify(() => harness.savedTagNames().indexOf("reading") >= 0, 5000)
            compare(harness.savedTagNames(), ["reading"])
        }

        function test_aPastedAddressOrContentOverItsLimitIsRefusedWithAMessage() {
            const cases = [
                { field: "urlField", error: "urlError", text: "https://example.com/?q=" + "x".repeat(2100),
                  message: "The address is longer than 2,048 characters. Shorten it to save." },
                { field: "descriptionField", error: "descriptionError", text: "y".repeat(50001),
                  message: "The content is longer than 50,000 characters. Shorten it to save." },
            ]
            for (const c of cases) {
                harness.openAddEditor()
                const page = createTemporaryObject(screenComponent, root, { viewModel: harness.viewModel })
                verify(page)
                waitForRendering(page)
                const field = findNamed(page, c.field)
                verify(field, c.field)
                if (c.field !== "urlField") {
                    const url = findNamed(page, "urlField")
                    tryVerify(() => url.activeFocus, 2000)
                    typeText("https://example.com/notes")
                    mouseClick(field)
                }
                tryVerify(() => field.activeFocus, 2000)
                harness.setClipboardText(c.text)
                keySequence(StandardKey.Paste)
                compare(field.text.length, c.text.length, "kept whole: " + c.field)
                const error = findNamed(page, c.error)
                verify(error)
                tryCompare(error, "visible", true)
                compare(error.text, c.message)

                mouseClick(findNamed(page, "saveButton"))
                wait(200)
                compare(harness.savedLinkCount(), 0, "nothing cut is stored: " + c.field)
            }
        }

        // A title processing stored over the limit shows whole, says it is over, and replacing its last
        // character stores the whole title with that one character changed.
        function test_titleStoredOverTheLimitKeepsItsTailWhenItsLastCharacterIsReplaced() {
            const stored = "t".repeat(249) + "e"
            const id = harness.openEditEditor(stored)
            const page = createTemporaryObject(screenComponent, root, { viewModel: harness.viewModel })
            verify(page)
            const title = findNamed(page, "titleField")
            verify(title)
            tryCompare(title, "text", stored, 5000)
            const counter = findNamed(page, "titleCounter")
            verify(counter)
            verify(counter.visible)
            compare(counter.text, "250 / 200")
            verify(Qt.colorEqual(counter.color, Theme.scheme.error), "the counter is in the error colour")

            mouseClick(title)
            tryVerify(() => title.activeFocus, 2000)
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_Backspace)
            typeText("Z")
            // The field takes no more than the stored title had.
            typeText("!")
            compare(title.text, "t".repeat(249) + "Z")

            mouseClick(findNamed(page, "saveButton"))
            tryVerify(() => harness.savedTitle(id) === "t".repeat(249) + "Z", 5000)
        }
    }
}
