import QtQuick
import QtTest
import Quillmere
import QuillmereTest

TestCase {
    id: testCase
    name: "PairingKeypad"
    width: 400
    height: 400
    visible: true
    when: windowShown

    Component {
        id: keypadComponent
        PairingKeypad {}
    }

    SignalSpy { id: spy; signalName: "digitPressed" }

    function test_digitsOneToNineInThreeRows() {
        const keypad = createTemporaryObject(keypadComponent, testCase)
        waitForRendering(keypad)
        verify(!findChild(keypad, "pairingKey0"))
        for (let digit = 1; digit <= 9; ++digit) {
            const key = findChild(keypad, "pairingKey" + digit)
            verify(key, "key " + digit)
            compare(key.text, String(digit))
            verify(key.width >= 56 && key.height >= 56)
            const row = Math.floor((digit - 1) / 3), column = (digit - 1) % 3
            const first = findChild(keypad, "pairingKey" + (row * 3 + 1))
            const top = findChild(keypad, "pairingKey" + (column + 1))
            compare(key.y, first.y)
            compare(key.x, top.x)
            if (column > 0)
                verify(key.x > findChild(keypad, "pairingKey" + (digit - 1)).x)
            if (row > 0)
                verify(key.y > findChild(keypad, "pairingKey" + (digit - 3)).y)
        }
        compare(keypad.Accessible.name, "Pairing keypad")
    }

    HomeHarness { id: harness }

    function cleanup() {
        harness.setLanguage("en")
    }

    function test_theKeypadIsNamedInTheInterfaceLanguage() {
        const keypad = createTemporaryObject(keypadComponent, testCase)
        harness.setLanguage("de")
        compare(keypad.Accessible.name, "Tastenfeld zum Koppeln")
        harness.setLanguage("en")
        compare(keypad.Accessible.name, "Pairing keypad")
    }

    function test_aPressSendsTheDigitAsANumber() {
        const keypad = createTemporaryObject(keypadComponent, testCase)
        spy.target = keypad
        spy.clear()
        mouseClick(findChild(keypad, "pairingKey7"))
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], 7)
        compare(typeof spy.signalArguments[0][0], "number")
    }

    function test_aDisabledKeypadSendsNothing() {
        const keypad = createTemporaryObject(keypadComponent, testCase, { enabled: false })
        spy.target = keypad
        spy.clear()
        for (let digit = 1; digit <= 9; ++digit) {
            const key = findChild(keypad, "pairingKey" + digit)
            verify(!key.enabled)
            mouseClick(key)
        }
        compare(spy.count, 0)
    }
}
