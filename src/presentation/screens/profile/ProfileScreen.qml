import QtQuick
import QtQuick.Controls
import Quillmere

// "/profile": the signed-in user's profile. Nobody or a guest sees nothing and lands on "/auth".
Page {
    id: page
    objectName: "profileScreen"

    required property ProfileViewModel viewModel

    background: Rectangle { color: Theme.scheme.surface }
    header: AppBar {
        title: page.viewModel.title
        scrolledUnder: true
        backVisible: AppShell.router !== null && AppShell.router.canPop()
    }

    function openDeleteDialog() { if (body.item) body.item.openDeleteDialog() }

    Loader {
        id: body
        anchors.fill: parent
        active: page.viewModel.signedIn
        sourceComponent: ProfileBody { viewModel: page.viewModel }
    }

    Component.onCompleted: Qt.callLater(() => page.viewModel.leaveIfSignedOut())
}
