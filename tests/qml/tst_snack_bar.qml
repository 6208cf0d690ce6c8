import QtQuick
import QtTest
import Quillmere

TestCase {
    id: testCase
    name: "SnackBar"
    width: 640
    height: 480
    visible: true
    when: windowShown

    Component {
        id: hostComponent
        Item {
            anchors.fill: parent
            property alias queue: queue
            SnackBarQueue { id: queue }
            SnackBarHost { objectName: "host"; queue: queue }
        }
    }

    function test_noticesShowOneAtATimeInOrder() {
        const root = createTemporaryObject(hostComponent, testCase)
        const host = findChild(root, "host")
        verify(!host.visible)
        root.queue.show("<b>first</b>", false)
        root.queue.show("second", true)
        verify(host.visible)
        const text = findChild(host, "snackText")
        compare(text.text, "<b>first</b>")
        compare(text.textFormat, Text.PlainText)
        compare(root.queue.pendingCount, 1)
        mouseClick(findChild(host, "snackClose"))
        compare(text.text, "second")
        verify(root.queue.isError)
        mouseClick(findChild(host, "snackClose"))
        verify(!host.visible)
    }
}
