import QtQuick
import QtTest
import Quillmere

TestCase {
    id: testCase
    name: "SegmentedControl"
    width: 480
    height: 120
    visible: true
    when: windowShown

    Component {
        id: controlComponent
        SegmentedControl {
            width: 360
            segments: [{ value: 0, label: "System" }, { value: 1, label: "Light" }, { value: 2, label: "Dark" }]
            selectedValue: 1
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    function makeControl(properties) {
        const control = createTemporaryObject(controlComponent, testCase, properties || {})
        verify(control)
        return control
    }

    function segment(control, index) {
        const item = findChild(control, "segment" + index)
        verify(item, "segment" + index)
        return item
    }

    function test_exactlyTheSelectedValuesSegmentIsSelected() {
        const control = makeControl()
        compare([0, 1, 2].map(i => segment(control, i).selected), [false, true, false])
        compare(segment(control, 1).Accessible.checked, true)
        control.selectedValue = 2
        compare([0, 1, 2].map(i => segment(control, i).selected), [false, false, true])
        // A value no segment holds selects none.
        control.selectedValue = 7
        compare([0, 1, 2].map(i => segment(control, i).selected), [false, false, false])
    }

    function test_choosingASegmentAsksTheOwnerWithItsValue() {
        const control = makeControl()
        const spy = signalSpy.createObject(testCase, { target: control, signalName: "chosen" })
        mouseClick(segment(control, 2))
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], 2)
        compare(typeof spy.signalArguments[0][0], "number")
        // The owner decides: until it stores the choice the old segment stays selected.
        verify(segment(control, 1).selected)
        verify(!segment(control, 2).selected)
    }

    function test_valuesKeepTheirTypeAndSegmentsShareTheWidth() {
        const control = makeControl({ segments: [{ value: "list", label: "List" }, { value: "grid", label: "Grid" }],
                                      selectedValue: "grid" })
        verify(segment(control, 1).selected)
        compare(findChild(control, "segment2"), null)
        compare(segment(control, 0).width, control.width / 2)
        const spy = signalSpy.createObject(testCase, { target: control, signalName: "chosen" })
        mouseClick(segment(control, 0))
        compare(spy.signalArguments[0][0], "list")
    }

    function test_labelsAreShownAsPlainText() {
        const control = makeControl({ segments: [{ value: 0, label: "<b>Bold</b>" }], selectedValue: 0 })
        const label = findChild(segment(control, 0), "segmentLabel")
        verify(label)
        compare(label.textFormat, Text.PlainText)
        compare(label.text, "<b>Bold</b>")
    }

    function test_aSegmentShowsItsIconOnlyWhenItHasOne() {
        const control = makeControl({ segments: [{ value: 0, label: "Link", icon: "link" }, { value: 1, label: "Plain" }],
                                      selectedValue: 0 })
        const icon = findChild(segment(control, 0), "segmentIcon")
        verify(icon.visible)
        compare(icon.name, "link")
        verify(!findChild(segment(control, 1), "segmentIcon").visible)
        // The icon takes the label's colour, selected or not.
        compare(icon.color, findChild(segment(control, 0), "segmentLabel").color)
    }
}
