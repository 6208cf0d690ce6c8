#include "scenarios.h"

namespace qmshots {

QByteArray page(const QByteArray& body) {
    return QByteArrayLiteral(R"qml(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere
Rectangle {
    id: root
    color: Theme.scheme.surface
)qml") + body + QByteArrayLiteral("\n}\n");
}

namespace {

QList<Scenario> componentScenarios() {
    return {
        {QStringLiteral("theme_gallery"), QByteArrayLiteral(R"qml(
import QtQuick
import Quillmere
ThemeGalleryPage {}
)qml")},
        {QStringLiteral("empty_state"),
         page(R"qml(EmptyState { anchors.fill: parent; iconName: "search_off"; message: "No links yet. Share something worth keeping." })qml")},
        {QStringLiteral("error_display"), page(R"qml(ErrorDisplay {
    anchors.fill: parent
    message: "NetworkException: The server could not be reached. Check your connection and try again."
})qml")},
        {QStringLiteral("loading_indicator"), page(R"qml(LoadingIndicator { anchors.fill: parent; message: "Loading links…" })qml")},
        {QStringLiteral("shimmer_loading"), page(R"qml(ColumnLayout {
    anchors.fill: parent
    anchors.margins: Theme.pageMargin
    spacing: 24
    LinkListSkeleton { Layout.fillWidth: true; viewMode: "normal"; Layout.preferredHeight: 240; clip: true }
    LinkCardSkeleton { Layout.fillWidth: true; viewMode: "compact" }
    LinkCardSkeleton { Layout.fillWidth: true; viewMode: "detailed" }
    Item { Layout.fillHeight: true }
})qml")},
        {QStringLiteral("confirm_dialog"), page(R"qml(ConfirmDialog {
    title: "Delete link"
    message: "The link and its files are removed from this device. <b>This is shown as typed.</b>"
    confirmLabel: "Delete"
    cancelLabel: L10n.catalog.teamSettingsDissolveProgressCancel
    destructive: true
    Component.onCompleted: open()
})qml")},
        {QStringLiteral("snack_bar"), page(R"qml(SnackBarQueue { id: queue }
SnackBarHost { queue: queue }
Component.onCompleted: queue.show(L10n.catalog.linkShareFailed, true)
)qml")},
        {QStringLiteral("context_menu"), page(R"qml(ContextMenu {
    x: 120
    y: 80
    entries: [{ label: "Open", icon: "open_in_new" }, { label: L10n.catalog.actionShare, icon: "ios_share" },
              { label: "Move or copy", icon: "drive_file_move" }, { label: "Delete", icon: "delete_outline" }]
    Component.onCompleted: open()
})qml")},
        {QStringLiteral("share_sheet"), page(R"qml(ChoiceSheet {
    title: L10n.catalog.linkShareSheetTitle
    entries: [{ label: L10n.catalog.linkShareModeLinkTitle, icon: "link" },
              { label: L10n.catalog.linkShareModeDocument, icon: "description" },
              { label: L10n.catalog.linkShareModeMarkdown, icon: "article" },
              { label: L10n.catalog.linkShareModeDownloadFile, icon: "download" }]
    Component.onCompleted: open()
})qml")},
        {QStringLiteral("member_rows"), page(R"qml(ColumnLayout {
    anchors.horizontalCenter: parent.horizontalCenter
    width: Math.min(parent.width - 2 * Theme.pageMargin, Theme.readableWidth)
    y: 8
    spacing: 8
    TeamFlowAppBar { Layout.fillWidth: true; title: "Reading club — 読書会" }
    WorkspaceSectionHeader { title: "Members" }
    MemberRow { Layout.fillWidth: true; label: "Ada Lovelace"; roleLabel: L10n.catalog.teamSettingsRoleOwner; email: "ada@example.com" }
    MemberRow { Layout.fillWidth: true; label: "สมชาย ใจดี"; roleLabel: L10n.catalog.teamSettingsRoleMember; email: "somchai@example.com"; removable: true; removeTooltip: "Remove" }
    MemberRow { Layout.fillWidth: true; label: "<img src=\"http://127.0.0.1:9/x.png\"> Grace"; roleLabel: L10n.catalog.teamSettingsRoleMember; email: " "; removable: true }
    WorkspaceSectionHeader { title: L10n.catalog.teamSettingsInvite }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        InviteChannelButton { iconName: "share-2"; text: L10n.catalog.teamSettingsShareLink }
        InviteChannelButton { iconName: "mail"; text: L10n.catalog.teamSettingsEmail }
        InviteChannelButton { iconName: "qr-code"; text: L10n.catalog.teamSettingsQrCode }
        InviteChannelButton { iconName: "copy"; text: "Copy invite link to the clipboard" }
    }
})qml")},
        {QStringLiteral("switch_tile"), page(R"qml(ColumnLayout {
    anchors.horizontalCenter: parent.horizontalCenter
    width: Math.min(parent.width - 2 * Theme.pageMargin, Theme.readableWidth)
    y: 16
    spacing: 0
    SettingsSwitchTile { Layout.fillWidth: true; title: "Automatic AI processing"; value: true; changeHandler: v => value = v }
    SettingsSwitchTile { Layout.fillWidth: true; title: "AI processing for private data"; value: false; changeHandler: v => value = v }
    SettingsSwitchTile { Layout.fillWidth: true; title: "Share usage data (not available)"; value: false }
})qml")},
        {QStringLiteral("keypad"), page(R"qml(PairingKeypad { anchors.centerIn: parent })qml")},
        {QStringLiteral("sync_line"), page(R"qml(ColumnLayout {
    anchors.fill: parent
    anchors.margins: Theme.pageMargin
    spacing: 24
    SyncProgressLine { Layout.fillWidth: true; syncing: false }
    SyncProgressLine { Layout.fillWidth: true; syncing: true }
    Item { Layout.fillHeight: true }
})qml")},
    };
}

} // namespace

const QList<Scenario>& scenarios() {
    static const QList<Scenario> table = [] {
        QList<Scenario> all = componentScenarios();
        for (const auto& area : {homeScenarios, libraryScenarios, linkDetailScenarios, linkEditorScenarios,
                                 accountScenarios, teamScenarios, settingsScenarios, diagnosticsScenarios})
            all += area();
        return all;
    }();
    return table;
}

} // namespace qmshots
