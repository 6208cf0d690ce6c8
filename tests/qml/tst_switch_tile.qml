import QtQuick
import QtTest
import Quillmere

TestCase {
    id: testCase
    name: "SettingsSwitchTile"
    width: 480
    height: 200
    visible: true
    when: windowShown

    Component {
        id: tileComponent
        SettingsSwitchTile { width: 400; title: "Share usage data" }
    }

    function makeTile(value, handler) {
        const tile = createTemporaryObject(tileComponent, testCase, { value: value, changeHandler: handler })
        verify(tile)
        return tile
    }

    function test_tapOnTheRowSendsTheNegatedValue() {
        const received = []
        const tile = makeTile(false, v => received.push(v))
        mouseClick(tile, 20, tile.height / 2)
        compare(received, [true])
        compare(findChild(tile, "switchTileState").text, "Off") // the owner has not stored it yet
    }

    function test_movingTheSwitchSendsItsNewValue() {
        const received = []
        const tile = makeTile(true, v => received.push(v))
        const toggle = findChild(tile, "switchTileSwitch")
        mouseClick(toggle)
        compare(received, [false])
        compare(typeof received[0], "boolean")
    }

    function test_anOwnerThatDoesNotStoreKeepsTheOldState() {
        const tile = makeTile(false, v => {})
        const toggle = findChild(tile, "switchTileSwitch")
        mouseClick(toggle)
        compare(toggle.checked, false)
        compare(findChild(tile, "switchTileState").text, "Off")
        // A stored change shows, and the switch still follows the owner afterwards.
        tile.value = true
        compare(toggle.checked, true)
        compare(findChild(tile, "switchTileState").text, "On")
        tile.value = false
        compare(toggle.checked, false)
    }

    function test_withoutAHandlerTheRowIsDisabledAndIgnoresTaps() {
        const tile = makeTile(true, null)
        verify(!tile.enabled)
        const toggle = findChild(tile, "switchTileSwitch")
        mouseClick(tile, 20, tile.height / 2)
        mouseClick(toggle)
        compare(toggle.checked, true)
        compare(tile.Accessible.name, "Share usage data, On")
    }

    function test_aTitleIsShownAsPlainText() {
        const tile = makeTile(false, null)
        tile.title = "<img src=\"http://127.0.0.1:9/x.png\">"
        const title = findChild(tile, "switchTileTitle")
        compare(title.textFormat, Text.PlainText)
        compare(title.text, "<img src=\"http://127.0.0.1:9/x.png\">")
    }
}
