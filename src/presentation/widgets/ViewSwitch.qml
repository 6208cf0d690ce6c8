import QtQuick
import Quillmere

// The four views of a screen that shows an asynchronous value: loading, failure, empty and content, chosen
// by `view` (AsyncValue.View) and cross-faded in 300 ms. A view is built while it shows or fades.
Item {
    id: switcher
    objectName: "viewSwitch"

    property int view: AsyncValue.LoadingView
    property Component loading
    property Component failure
    property Component empty
    property Component content
    property int fadeMs: Theme.crossFadeMs

    component Pane: Loader {
        id: pane
        property int kind
        readonly property bool current: switcher.view === kind
        anchors.fill: parent
        opacity: current ? 1 : 0
        visible: opacity > 0
        active: current || opacity > 0
        Behavior on opacity { NumberAnimation { duration: switcher.fadeMs } }
    }

    Pane { objectName: "loadingPane"; kind: AsyncValue.LoadingView; sourceComponent: switcher.loading }
    Pane { objectName: "failurePane"; kind: AsyncValue.FailureView; sourceComponent: switcher.failure }
    Pane { objectName: "emptyPane"; kind: AsyncValue.EmptyView; sourceComponent: switcher.empty }
    Pane { objectName: "contentPane"; kind: AsyncValue.ContentView; sourceComponent: switcher.content }
}
