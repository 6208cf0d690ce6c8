import QtQuick
import Quillmere

// The windowed link list in the detailed layout, inside the quiet pull-to-refresh.
Item {
    id: layout
    objectName: "linkListDetailed"

    property var windowedModel
    property bool consentGranted: true
    property bool offline: false
    property bool longPressEnabled: true
    readonly property alias list: list

    signal linkClicked(string linkId)
    signal linkLongPressed(string linkId, point position)
    signal linkMenuRequested(string linkId, point position)
    signal refresh()

    WindowedLinkList {
        id: list
        anchors.fill: parent
        windowedModel: layout.windowedModel
        viewMode: 2
        consentGranted: layout.consentGranted
        offline: layout.offline
        longPressEnabled: layout.longPressEnabled
        onLinkClicked: linkId => layout.linkClicked(linkId)
        onLinkLongPressed: (linkId, position) => layout.linkLongPressed(linkId, position)
        onLinkMenuRequested: (linkId, position) => layout.linkMenuRequested(linkId, position)
    }

    QuietRefresh {
        target: list
        onRefresh: layout.refresh()
    }
}
