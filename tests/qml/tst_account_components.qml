import QtQuick
import QtTest
import Quillmere

// The account screens' own components: the sign-in buttons, the sign-in method buttons, the diagnostics
// sheet and the launch overlay.
TestCase {
    id: testCase
    name: "AccountComponents"
    width: 640
    height: 480
    visible: true
    when: windowShown

    Component {
        id: signInButton
        SocialSignInButton { width: 320; text: "Sign in with Google" }
    }
    Component {
        id: connectButton
        ProfileConnectButton { width: 320; text: "Sign-Out Google" }
    }
    Component {
        id: sheet
        SignInDiagnosticsSheet {}
    }
    Component {
        id: overlay
        AnimatedSplashOverlay { anchors.fill: parent }
    }

    function test_aBusySignInButtonShowsItsRingAndTakesNoClick() {
        let clicks = 0
        const button = createTemporaryObject(signInButton, testCase, { busy: true })
        button.clicked.connect(() => ++clicks)
        verify(findChild(button, "signInBusy").visible)
        verify(!button.enabled)
        mouseClick(button)
        compare(clicks, 0)
        button.busy = false
        verify(!findChild(button, "signInBusy").visible)
        mouseClick(button)
        compare(clicks, 1)
    }

    function test_aSignInButtonWithoutActionIsDisabled() {
        const button = createTemporaryObject(signInButton, testCase, { hasAction: false, dark: true, provider: "apple" })
        verify(!button.enabled)
        verify(!findChild(button, "signInBusy").visible)
    }

    function test_anEmailLineIsShownAsTypedAndMakesTheButtonTaller() {
        const plain = createTemporaryObject(connectButton, testCase, {})
        const withEmail = createTemporaryObject(connectButton, testCase, { email: "<img src=\"http://127.0.0.1:9/x.png\"> ada@example.com" })
        verify(withEmail.implicitHeight > plain.implicitHeight)
        const labels = []
        function collect(item) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.textFormat !== undefined && child.text !== undefined)
                    labels.push(child)
                collect(child)
            }
        }
        collect(withEmail)
        const email = labels.find(l => l.text.indexOf("ada@example.com") >= 0)
        verify(email)
        compare(email.textFormat, Text.PlainText)
    }

    function test_aLongLabelInANarrowButtonTakesASecondLine() {
        const oneLine = createTemporaryObject(connectButton, testCase, { width: 200, text: "Apple" })
        const twoLines = createTemporaryObject(connectButton, testCase,
                                           { width: 200, text: "Google verknüpfen / zusammenführen" })
        tryVerify(() => twoLines.implicitHeight > oneLine.implicitHeight)
    }

    QtObject {
        id: model
        property int copies: 0
        property string text: "Environment: develop (DEV)\nSession: none"
        signal diagnosticsChanged()
        function diagnosticsText() { return text }
        function copyDiagnostics() { copies++ }
    }

    function test_theDiagnosticsSheetShowsTheTextAndCopyClosesIt() {
        const s = createTemporaryObject(sheet, testCase, { viewModel: model })
        s.open()
        tryCompare(s, "opened", true)
        compare(findChild(s.contentItem, "diagnosticsText").text, "Environment: develop (DEV)\nSession: none")
        compare(findChild(s.contentItem, "diagnosticsText").textFormat, TextEdit.PlainText)
        // The text follows the facts while the sheet is open.
        model.text = "Environment: develop (DEV)\nSession: active"
        model.diagnosticsChanged()
        compare(findChild(s.contentItem, "diagnosticsText").text, "Environment: develop (DEV)\nSession: active")
        findChild(s.contentItem, "diagnosticsCopyButton").clicked()
        compare(model.copies, 1)
        tryCompare(s, "visible", false)
    }

    function test_theLaunchOverlayTakesNoInputAndEndsOnce() {
        let completions = 0
        const o = createTemporaryObject(overlay, testCase, {})
        o.completed.connect(() => ++completions)
        verify(!o.enabled)
        compare(o.controller.durationMs, 1400)
        tryCompare(o.controller, "isCompleted", true, 3000)
        compare(completions, 1)
        verify(!o.visible)
        wait(100)
        compare(completions, 1)
    }
}
