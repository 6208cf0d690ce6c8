import QtQuick
import QtTest
import Quillmere

TestCase {
    id: testCase
    name: "FilterChip"
    width: 400
    height: 120
    visible: true
    when: windowShown

    Component {
        id: chipComponent
        FilterChip { text: "Unread" }
    }

    function makeChip(properties) {
        const chip = createTemporaryObject(chipComponent, testCase, properties || {})
        verify(chip)
        return chip
    }

    function test_aTapTurnsTheChipOnAndOffWithItsCheckMark() {
        const chip = makeChip()
        const check = findChild(chip, "filterChipCheck")
        verify(check)
        verify(!chip.checked)
        verify(!check.visible)
        const toggles = signalSpy.createObject(testCase, { target: chip, signalName: "toggled" })
        mouseClick(chip)
        verify(chip.checked)
        verify(check.visible)
        mouseClick(chip)
        verify(!chip.checked)
        verify(!check.visible)
        compare(toggles.count, 2)
    }

    function test_theCheckMarkMakesRoomWithoutCuttingTheLabel() {
        const chip = makeChip({ text: "With files" })
        const label = findChild(chip, "filterChipLabel")
        const widthOff = chip.width
        chip.checked = true
        // The row lays out on the next polish.
        tryVerify(() => chip.width > widthOff)
        const check = findChild(chip, "filterChipCheck")
        const labelLeft = label.mapToItem(chip, 0, 0).x
        verify(check.mapToItem(chip, check.width, 0).x <= labelLeft)
        verify(labelLeft + label.width <= chip.width - chip.rightPadding + 1)
        compare(label.truncated, false)
    }

    function test_theKeyboardTogglesAFocusedChip() {
        const chip = makeChip()
        chip.forceActiveFocus()
        keyClick(Qt.Key_Space)
        verify(chip.checked)
    }

    function test_aLabelIsShownAsPlainText() {
        const chip = makeChip({ text: "<img src=\"http://127.0.0.1:9/x.png\">" })
        const label = findChild(chip, "filterChipLabel")
        compare(label.textFormat, Text.PlainText)
        compare(label.text, "<img src=\"http://127.0.0.1:9/x.png\">")
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
