import QtQuick
import QtTest
import Quillmere

TestCase {
    id: testCase
    name: "ViewSwitch"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: switchComponent
        ViewSwitch {
            anchors.fill: parent
            loading: Component { Item { objectName: "loadingView" } }
            failure: Component { Item { objectName: "failureView" } }
            empty: Component { Item { objectName: "emptyView" } }
            content: Component { Item { objectName: "contentView" } }
        }
    }

    function test_onlyTheCurrentViewRemainsAfterTheCrossFade() {
        const views = createTemporaryObject(switchComponent, testCase)
        const loading = findChild(views, "loadingPane")
        const content = findChild(views, "contentPane")
        const failure = findChild(views, "failurePane")
        compare(views.fadeMs, 300)
        verify(loading.visible)
        verify(!content.visible)
        verify(!failure.item)
        views.view = AsyncValue.ContentView
        // Both are shown while they cross-fade, then only the content.
        verify(loading.visible)
        verify(content.item)
        tryCompare(content, "visible", true, 2000)
        tryCompare(loading, "visible", false, 2000)
        compare(content.opacity, 1)
        verify(findChild(content, "contentView") || content.item.objectName === "contentView")
        tryCompare(loading, "item", null, 2000)
        views.view = AsyncValue.FailureView
        tryCompare(content, "visible", false, 2000)
        verify(failure.visible)
        compare(failure.item.objectName, "failureView")
    }
}
