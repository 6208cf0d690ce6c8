import QtQuick
import QtQuick.Controls
import QtTest
import Quillmere
import QuillmereTest

// The editor's field components on their own: the length limits, the file panel and the move button's hint.
Item {
    id: root
    width: 800
    height: 900

    Component {
        id: captureFields
        LinkEditorCaptureFields { width: 700 }
    }
    Component {
        id: workspaceSection
        EditLinkWorkspaceSection { width: 700 }
    }
    Component {
        id: cameraButton
        FileCameraButton {}
    }
    Component {
        id: cameraDialog
        CameraCaptureDialog {}
    }
    Component {
        id: languageField
        LinkDetailLanguageField { width: 400 }
    }
    Component {
        id: preview
        AttachedFilePreview { width: 500 }
    }
    Component {
        id: uploadArea
        FileUploadArea { width: 300 }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    HomeHarness { id: harness }

    TestCase {
        name: "LinkEditorFields"

        function cleanup() {
            harness.setLanguage("en")
        }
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
            if (item.contentItem && item.contentItem !== item) {
                const inContent = findNamed(item.contentItem, name)
                if (inContent)
                    return inContent
            }
            return null
        }

        function test_titleAndDescriptionLimits() {
            const fields = createTemporaryObject(captureFields, root)
            const title = findNamed(fields, "titleField")
            verify(title)
            compare(title.maximumLength, 200)
            title.text = "x".repeat(250)
            compare(title.text.length, 200)
            // An address or a content over its limit is kept whole: the editor refuses it with a message.
            const description = findNamed(fields, "descriptionField")
            verify(description)
            description.text = "y".repeat(50010)
            compare(description.text.length, 50010)
            const url = findNamed(fields, "urlField")
            url.text = "https://example.com/?q=" + "z".repeat(2100)
            compare(url.text.length, 2123)
        }

        function test_modeControlHiddenWithoutAnEditor() {
            const fields = createTemporaryObject(captureFields, root)
            const mode = findNamed(fields, "modeControl")
            verify(mode)
            verify(!mode.visible)
        }

        function test_disabledMoveButtonExplainsItself() {
            const section = createTemporaryObject(workspaceSection, root, { canMove: false, canCopy: false,
                                                                           hint: "Move and copy require an internet connection." })
            const move = findNamed(section, "moveButton")
            verify(move)
            verify(!move.enabled)
            mouseMove(move, move.width / 2, move.height / 2)
            tryCompare(move.ToolTip, "visible", true)
            compare(move.ToolTip.text, "Move and copy require an internet connection.")
        }

        function test_moveEnabledOnlyWhenAllowed() {
            const section = createTemporaryObject(workspaceSection, root, { canMove: false, canCopy: true, hint: "" })
            verify(!findNamed(section, "moveButton").enabled)
            verify(findNamed(section, "copyButton").enabled)
        }

        function test_moveAndCopyPressesReachTheEditor() {
            const section = createTemporaryObject(workspaceSection, root, { canMove: true, canCopy: true, hint: "" })
            const moveSpy = createTemporaryObject(spyComponent, root, { target: section, signalName: "moveRequested" })
            const copySpy = createTemporaryObject(spyComponent, root, { target: section, signalName: "copyRequested" })
            mouseClick(findNamed(section, "copyButton"))
            compare(copySpy.count, 1)
            compare(moveSpy.count, 0)
            mouseClick(findNamed(section, "moveButton"))
            compare(moveSpy.count, 1)
            // A disabled button asks for nothing.
            section.canMove = false
            mouseClick(findNamed(section, "moveButton"))
            compare(moveSpy.count, 1)
        }

        // The account's language can arrive while the editor is shown and the new words can move the section
        // before it lays itself out again: the buttons take the new words and stay usable.
        function test_moveAndCopyFollowALanguageChangeThatMovesTheSection() {
            const section = createTemporaryObject(workspaceSection, root, { canMove: true, canCopy: true, hint: "" })
            const moveSpy = createTemporaryObject(spyComponent, root, { target: section, signalName: "moveRequested" })
            function textsOf(item) {
                let texts = item.textFormat !== undefined && item.text !== undefined ? [item.text] : []
                for (let i = 0; i < item.children.length; ++i)
                    texts = texts.concat(textsOf(item.children[i]))
                return texts
            }
            waitForRendering(section)
            const english = L10n.catalog.moveCopyActionMove
            verify(textsOf(findNamed(section, "moveButton")).indexOf(english) >= 0)
            harness.setLanguage("th")
            harness.deleteReleased()
            section.width = 640
            waitForRendering(section)
            const move = findNamed(section, "moveButton")
            verify(L10n.catalog.moveCopyActionMove !== english)
            verify(textsOf(move).indexOf(L10n.catalog.moveCopyActionMove) >= 0, textsOf(move).join(" | "))
            verify(textsOf(findNamed(section, "copyButton")).indexOf(L10n.catalog.moveCopyActionCopy) >= 0)
            mouseClick(move)
            compare(moveSpy.count, 1)
        }

        function test_cameraButtonSaysWhatItDoes() {
            const button = createTemporaryObject(cameraButton, root, { height: 112 })
            compare(button.Accessible.name, "Take photo")
            mouseMove(button, button.width / 2, button.height / 2)
            tryCompare(button.ToolTip, "visible", true)
            compare(button.ToolTip.text, "Take photo")
            const spy = createTemporaryObject(spyComponent, root, { target: button, signalName: "clicked" })
            mouseClick(button)
            compare(spy.count, 1)
        }

        function test_cameraDialogWithoutACameraReportsAFailureAndCloses() {
            // This machine has no camera: the dialog's camera cannot start.
            const dialog = createTemporaryObject(cameraDialog, root)
            const failed = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "failed" })
            const taken = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "taken" })
            dialog.open()
            tryCompare(failed, "count", 1)
            tryCompare(dialog, "visible", false)
            compare(taken.count, 0)
        }

        function test_cameraDialogOpensFromItsLoaderAsTheFormDoes() {
            // The form loads the dialog only when the camera button is pressed and drops it once it closed.
            const holder = createTemporaryQmlObject(`
                import QtQuick
                import Quillmere
                Item {
                    property int failures: 0
                    property bool wasOpen: false
                    Loader {
                        id: loader
                        objectName: "loader"
                        visible: false
                        active: false
                        sourceComponent: CameraCaptureDialog {
                            onOpenedChanged: if (opened) wasOpen = true
                            onFailed: failures++
                            onClosed: loader.active = false
                        }
                        onLoaded: item.open()
                    }
                }`, root)
            const loader = findNamed(holder, "loader")
            loader.active = true
            tryCompare(holder, "failures", 1)
            verify(holder.wasOpen)
            tryCompare(loader, "active", false)
        }

        function test_cameraButtonHiddenWithoutAnEditor() {
            const fields = createTemporaryObject(captureFields, root)
            const button = findNamed(fields, "fileCameraButton")
            verify(button)
            verify(!button.visible)
        }

        function test_languageFieldDisabledWhileNotEditable() {
            const field = createTemporaryObject(languageField, root, { code: "de", editable: false })
            const combo = findNamed(field, "languageCombo")
            verify(!combo.enabled)
            compare(combo.currentText, "Deutsch")
            field.editable = true
            verify(combo.enabled)
        }

        function test_previewShowsKindAndName() {
            const card = createTemporaryObject(preview, root, { fileName: "<b>report</b>.pdf", sizeText: "2.3 MB",
                                                                extensionLabel: "PDF" })
            compare(card.iconName, "picture_as_pdf")
            const name = findNamed(card, "attachedFileName")
            compare(name.textFormat, Text.PlainText)
            compare(findNamed(card, "attachedFileMeta").text, "2.3 MB • PDF")
            card.extensionLabel = "markdown"
            compare(card.iconName, "code")
            card.extensionLabel = "zip"
            compare(card.iconName, "insert_drive_file")
        }

        function test_uploadSubtitleStaysOnOneLine() {
            const area = createTemporaryObject(uploadArea, root)
            const subtitle = findNamed(area, "uploadSubtitle")
            compare(subtitle.maximumLineCount, 1)
            compare(subtitle.elide, Text.ElideRight)
        }
    }
}
