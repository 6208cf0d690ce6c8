import QtQuick
import QtQuick.Controls
import Quillmere

// The application frame: the router's pages on a stack.
Item {
    id: frame

    function showPage(mode, page, properties, location) {
        const component = Qt.createComponent(page)
        let item = null
        if (component.status === Component.Ready) {
            item = mode === Router.Push ? stack.push(component, properties) : stack.replace(null, component, properties)
        } else {
            console.error("Page failed to load: " + location + " " + component.errorString())
        }
        if (item === null) {
            stack.replace(null, fallback)
        }
    }

    Component {
        id: fallback
        FallbackErrorView {}
    }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
    }

    Connections {
        target: AppShell.router
        function onPageRequested(mode, page, properties, location) { frame.showPage(mode, page, properties, location) }
        function onPopRequested() { stack.pop() }
    }

    Component.onCompleted: AppShell.router.start()
}
