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
    }
}
