/*
 * Builds the table of states that the program renders: for each one a name, the QML to show and,
 * where the QML needs C++ objects, a setup function. Building the table only gathers names,
 * sources and functions; a setup function runs later, just before its state is created, with the
 * library and an owner for what it makes. Two helpers make such objects with texts that can be
 * worded again, so a state can follow a change of language while it is on screen. A third wraps a
 * fragment of QML into a full page.
 */
#include "scenarios.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/snack_bar_queue.h"

#include <QQmlPropertyMap>

namespace qmshots {

// The texts live in a property map, so QML bindings to its keys update when a value is written
// again. The function is kept for as long as the map lives and runs at each change of catalogue,
// so whatever it captures must live at least as long as `owner`. It has to read the current
// catalogue inside its body: a text captured beforehand would stay in the old language.
QObject* wordedTexts(QObject* owner, std::function<QVariantMap()> word) {
    auto* texts = new QQmlPropertyMap(owner);
    const auto fill = [texts, word = std::move(word)] {
        const QVariantMap worded = word();
        // Keys are added or overwritten but not removed: a key that a later call leaves out keeps
        // its text in the previous language. The function should return the same keys each time.
        for (auto it = worded.cbegin(); it != worded.cend(); ++it)
            texts->insert(it.key(), it.value());
    };
    // Filled once before returning, so the keys are there when the state's bindings first read
    // them.
    fill();
    // The map is the connection's context, so the connection ends when `owner` deletes the map.
    // Without it, the language switch for a later state would write into a deleted map.
    QObject::connect(&qm::L10n::instance(), &qm::L10n::catalogChanged, texts, fill);
    return texts;
}

// Queues one notice with its text in the current language and passes the function along with it,
// so the text can be made again. As the function goes into the queue, it should not capture
// references to the caller's locals. The queue belongs to `owner`, which has to outlive the QML
// that shows it.
QObject* shownNotice(QObject* owner, std::function<QString()> word, bool isError) {
    auto* queue = new qm::SnackBarQueue(owner);
    queue->enqueue({word(), isError, {}, {}, word});
    return queue;
}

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

// Each name is also the PNG's file name and what `--only` accepts, so a repeated name would
// overwrite the earlier picture. Texts bound to `L10n.catalog` follow a switch of language, while
// literals such as the sample names stay as they are. Popups can open in `Component.onCompleted`
// because the item is placed in its window before it completes.
QList<Scenario> componentScenarios() {
    return {
        {QStringLiteral("theme_gallery"), QByteArrayLiteral(R"qml(
import QtQuick
import Quillmere
ThemeGalleryPage {}
)qml")},
        {QStringLiteral("empty_state"),
         page(R"qml(EmptyState { anchors.fill: parent; iconName: "search_off"; message: L10n.catalog.homeShareFtueTitle })qml")},
        {QStringLiteral("error_display"), page(R"qml(ErrorDisplay {
    anchors.fill: parent
    message: L10n.catalog.errorNoConnection
})qml")},
        {QStringLiteral("loading_indicator"), page(R"qml(LoadingIndicator { anchors.fill: parent; message: L10n.catalog.detailLoadingMessage })qml")},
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
    title: L10n.catalog.dialogDeleteLinkTitle
    message: L10n.catalog.dialogDeleteLinkTitle + " — <b>" + L10n.catalog.dialogDelete + "</b>"
    confirmLabel: L10n.catalog.dialogDelete
    cancelLabel: L10n.catalog.teamSettingsDissolveProgressCancel
    destructive: true
    Component.onCompleted: open()
})qml")},
        {QStringLiteral("snack_bar"), page(R"qml(property var notices
SnackBarHost { queue: root.notices }
)qml"),
         [](FixtureLibrary&, QObject* owner) {
             // The key must match the `notices` property declared in the QML above, since the map
             // is applied as initial properties before the state completes. The lambda asks for
             // the current catalogue at each call instead of keeping a text.
             return QVariantMap{
                 {QStringLiteral("notices"),
                  QVariant::fromValue(shownNotice(
                      owner, [] { return qm::L10n::instance().current().linkShareFailed(); }, true))}};
         }},
        {QStringLiteral("context_menu"), page(R"qml(ContextMenu {
    x: 120
    y: 80
    entries: [{ label: L10n.catalog.homeContextMenuOpen, icon: "open_in_new" }, { label: L10n.catalog.actionShare, icon: "ios_share" },
              { label: L10n.catalog.moveCopyActionMove, icon: "drive_file_move" }, { label: L10n.catalog.dialogDelete, icon: "delete_outline" }]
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
    WorkspaceSectionHeader { title: L10n.catalog.workspaceColumnMembers }
    MemberRow { Layout.fillWidth: true; label: "Ada Lovelace"; roleLabel: L10n.catalog.teamSettingsRoleOwner; email: "ada@example.com" }
    MemberRow { Layout.fillWidth: true; label: "สมชาย ใจดี"; roleLabel: L10n.catalog.teamSettingsRoleMember; email: "somchai@example.com"; removable: true; removeTooltip: L10n.catalog.dialogRemove }
    MemberRow { Layout.fillWidth: true; label: "<img src=\"http://127.0.0.1:9/x.png\"> Grace"; roleLabel: L10n.catalog.teamSettingsRoleMember; email: " "; removable: true }
    WorkspaceSectionHeader { title: L10n.catalog.teamSettingsInvite }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        InviteChannelButton { iconName: "share-2"; text: L10n.catalog.teamSettingsShareLink }
        InviteChannelButton { iconName: "mail"; text: L10n.catalog.teamSettingsEmail }
        InviteChannelButton { iconName: "qr-code"; text: L10n.catalog.teamSettingsQrCode }
        InviteChannelButton { iconName: "copy"; text: L10n.catalog.signInDiagnosticsCopy }
    }
})qml")},
        {QStringLiteral("switch_tile"), page(R"qml(ColumnLayout {
    anchors.horizontalCenter: parent.horizontalCenter
    width: Math.min(parent.width - 2 * Theme.pageMargin, Theme.readableWidth)
    y: 16
    spacing: 0
    SettingsSwitchTile { Layout.fillWidth: true; title: L10n.catalog.settingsAiProcessingTitle; value: true; changeHandler: v => value = v }
    SettingsSwitchTile { Layout.fillWidth: true; title: L10n.catalog.settingsAllowAiOnPrivateItems; value: false; changeHandler: v => value = v }
    SettingsSwitchTile { Layout.fillWidth: true; title: L10n.catalog.settingsLinkProcessing; value: false }
})qml")},
        // Every kind of popup open over a page, to see its surface in both themes.
        {QStringLiteral("popup_menu"), page(R"qml(AppMenu {
    x: 120
    y: 40
    AppMenuItem { text: L10n.catalog.viewModeCompact; iconName: "view_headline" }
    AppMenuItem { text: L10n.catalog.viewModeNormal; iconName: "view_list"; marked: true }
    AppMenuItem { text: L10n.catalog.viewModeDetailed; iconName: "view_agenda" }
    MenuSeparator { contentItem: Rectangle { implicitHeight: 1; color: Theme.scheme.outline } }
    AppMenuItem { text: L10n.catalog.accountHubTitle; iconName: "person_outline" }
    AppMenuItem { text: L10n.catalog.settingsTitle; iconName: "settings" }
    Component.onCompleted: open()
})qml")},
        {QStringLiteral("popup_dropdown"), page(R"qml(ColumnLayout {
    x: 120
    y: 40
    width: 320
    spacing: 16
    AppTextField { Layout.fillWidth: true; label: L10n.catalog.filterSectionCategory }
    AppComboBox {
        id: box
        Layout.fillWidth: true
        model: [L10n.catalog.languageSystem, L10n.catalog.languageEnglish, L10n.catalog.languageGerman,
                L10n.catalog.languageFrench, L10n.catalog.languageItalian, L10n.catalog.languageSpanish]
        selectedIndex: 2
        Component.onCompleted: popup.open()
    }
})qml")},
        {QStringLiteral("popup_workspace_selector"), page(R"qml(WorkspaceSelectorDropdown {
    id: selector
    x: 120
    y: 40
    closedLabel: L10n.catalog.workspaceMyLinks
    selectedIndex: 0
    choices: [{ id: "p", label: L10n.catalog.workspaceMyLinks, team: false, disabled: false },
              { id: "t1", label: "Reading club — 読書会", team: true, disabled: false },
              { id: "t2", label: "Recipes", team: true, disabled: true }]
    Component.onCompleted: clicked()
})qml")},
        {QStringLiteral("popup_bottom_sheet"), page(R"qml(AppBottomSheet {
    height: 260
    Column {
        spacing: 12
        Text { text: L10n.catalog.filterSectionCategory; font: Theme.type.titleLarge.font; color: Theme.scheme.onSurface }
        Text { text: L10n.catalog.workspaceMyLinks; font: Theme.type.bodyLarge.font; color: Theme.scheme.onSurfaceVariant }
    }
    Component.onCompleted: open()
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

// Built at the first call and kept until the program ends, so the reference and its entries stay
// valid. With `--only`, that first call comes while the names are checked, before the language is
// set and the library started. The area functions must therefore not read either while they build
// their lists; that belongs in a state's setup or in QML bindings.
const QList<Scenario>& scenarios() {
    static const QList<Scenario> table = [] {
        QList<Scenario> all = componentScenarios();
        // The order here is the order of rendering. The braced list needs one common type, so each
        // function named in it must have the same signature.
        for (const auto& area : {homeScenarios, libraryScenarios, linkDetailScenarios, linkEditorScenarios,
                                 accountScenarios, teamScenarios, settingsScenarios, diagnosticsScenarios})
            all += area();
        all += fileDialogScenarios();
        return all;
    }();
    return table;
}

} // namespace qmshots
