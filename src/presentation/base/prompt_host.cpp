/*
 * Shows questions, menus, sheets, notices and file dialogs in the window and turns the person's
 * answers into results. A popup is made by createPopup and, where a coroutine needs the answer,
 * awaited through awaitResolved, which gives an invalid value when the popup is destroyed first;
 * each caller reads that as its own "no" or "none". The host that completed last is the current
 * one, and CurrentHostPrompter and DesktopPlatformActions look it up at each call. Picking a file
 * tries the platform's dialog first and the program's own chooser second.
 */
#include "presentation/base/prompt_host.h"

#include "presentation/base/program_clipboard.h"

#include "core/utils/app_logger.h"
#include "core/utils/next_emission.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/file_chooser.h"
#include "presentation/base/snack_bar_queue.h"

#include <QClipboard>
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#endif
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>

namespace qm {

namespace {

// The pointer clears itself when the host is destroyed, so whoever reads it must be ready for
// null.
QPointer<PromptHost>& currentHost() {
    static QPointer<PromptHost> host;
    return host;
}

// Carries a popup's answer to the awaiting coroutine, queued so the caller never resumes inside the popup's
// own signal handler or destructor; the first answer wins.
class PopupAnswer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public Q_SLOTS:
    void answer(const QVariant& value) { Q_EMIT answered(value); }
Q_SIGNALS:
    void answered(const QVariant& value);
};

// Whether the platform may offer a file dialog of its own: false once it has shown that it offers none, which
// does not change while the program runs.
bool& platformDialogMayExist() {
    static bool may = true;
    return may;
}

// The first time a platform offers no file dialog, Qt's platform dialogs ask on the error channel for Qt
// Widgets to be linked; the program shows its own dialog then, so that plea would only mislead whoever reads
// the output. Every other message passes on.
QtMessageHandler& previousMessageHandler() {
    // Kept in a static because a message handler is a plain function and cannot carry state of its
    // own.
    static QtMessageHandler handler = nullptr;
    return handler;
}

void withoutWidgetsPlea(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg && message.contains(QLatin1String("requires Qt Widgets")))
        return;
    // While no earlier handler is stored, the message is formatted and written to the error
    // channel here, so it is not lost.
    if (QtMessageHandler previous = previousMessageHandler())
        previous(type, context, message);
    else
        std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
}

// The path a file dialog answered with: none for a cancel (no answer, an empty one); `foreign` for an answer
// that is not a file on this machine (a network location, a bare name).
std::optional<QString> localPathOf(const QVariant& answer, bool* foreign) {
    *foreign = false;
    QUrl url;
    if (answer.typeId() == QMetaType::QUrl) {
        url = answer.toUrl();
    } else if (answer.typeId() == QMetaType::QString) {
        const QString text = answer.toString();
        // "/tmp/a.json" becomes a file address. "a.json" is read as an address without a scheme,
        // is therefore no local file, and ends as foreign below.
        url = QDir::isAbsolutePath(text) ? QUrl::fromLocalFile(text) : QUrl(text);
    } else if (answer.isValid() && !answer.isNull()) {
        url = answer.toUrl();
    }
    if (url.isEmpty())
        return std::nullopt;
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        *foreign = true;
        return std::nullopt;
    }
    return QDir::cleanPath(path);
}

QCoro::Task<bool> askToReplace(QPointer<PromptHost> host, QString fileName) {
    // The host may be gone by the time the question is due; "no" then keeps the existing file.
    if (!host)
        co_return false;
    // The file name is captured by value, since the wording can run again when the language
    // changes while the question is open.
    ConfirmRequest request = wordedConfirm([fileName](ConfirmRequest& r) {
        const AppLocalizations& texts = L10n::instance().current();
        r.title = texts.fileDialogReplaceTitle(fileName);
        r.message = texts.fileDialogReplaceBody();
        r.confirmLabel = texts.fileDialogReplaceConfirm();
        r.cancelLabel = texts.teamSettingsDissolveProgressCancel();
    });
    request.destructive = true;
    co_return co_await host->confirm(std::move(request));
}

} // namespace

PromptHost::PromptHost(QQuickItem* parent) : QQuickItem(parent), m_snackBars(new SnackBarQueue(this)) {}

PromptHost::~PromptHost() = default;

PromptHost* PromptHost::current() {
    return currentHost().data();
}

// Without a current host, or when useWindow is false, the notice goes to the fallback as an
// ordinary one, so it may not stay until closed.
void PromptHost::showUntilClosed(SnackBarMessage notice, Prompter& fallback, bool useWindow) {
    PromptHost* host = useWindow ? current() : nullptr;
    if (host && host->snackBars())
        host->snackBars()->enqueueUntilDismissed(std::move(notice));
    else
        fallback.showSnackBar(std::move(notice));
}

void PromptHost::showUntilClosedThrough(SnackBarMessage notice, Prompter& prompter) {
    // A prompter that is itself a host gets the notice in its own queue, even when another host is
    // the current one.
    if (auto* host = dynamic_cast<PromptHost*>(&prompter); host && host->snackBars()) {
        host->snackBars()->enqueueUntilDismissed(std::move(notice));
        return;
    }
    // Only a CurrentHostPrompter stands for the application's window; any other prompter is given
    // the notice itself.
    const bool applications = dynamic_cast<CurrentHostPrompter*>(&prompter) != nullptr;
    showUntilClosed(std::move(notice), prompter, applications);
}

void PromptHost::componentComplete() {
    QQuickItem::componentComplete();
    // Registered once QML has finished building the item. When a second host completes, it takes
    // the place of the first.
    currentHost() = this;
}

QObject* PromptHost::createPopup(const QString& file, const QVariantMap& properties) {
    return createPopupAt(QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/presentation/widgets/") + file), properties);
}

// Gives null, after logging why, when there is no engine or window or the component cannot be
// made; callers must handle that. The popup comes back created but not opened, so a caller can
// still connect to it and set properties.
QObject* PromptHost::createPopupAt(const QUrl& url, const QVariantMap& properties) {
    QQmlEngine* engine = qmlEngine(this);
    if (!engine || !window()) {
        AppLogger::log(QStringLiteral("A prompt needs a shown window: ") + url.toString(), QStringLiteral("PromptHost"));
        return nullptr;
    }
    QQmlComponent component(engine, url);
    // A component that failed to load (a module it imports is missing) must not be asked to create: Qt
    // would read its missing compilation unit and end the program.
    if (!component.isReady()) {
        AppLogger::log(QStringLiteral("Prompt failed to load: ") + component.errorString().trimmed(),
                       QStringLiteral("PromptHost"));
        return nullptr;
    }
    // Placed in the window from the start: a popup that first lays itself out without a parent and is then
    // moved measures its texts twice over.
    QVariantMap placed = properties;
    // Inserted last, so it replaces a "parent" that the caller's own properties might hold.
    placed.insert(QStringLiteral("parent"), QVariant::fromValue(window()->contentItem()));
    QObject* popup = component.createWithInitialProperties(placed, qmlContext(this));
    if (!popup) {
        AppLogger::log(QStringLiteral("Prompt failed to load: ") + component.errorString(),
                       QStringLiteral("PromptHost"));
        return nullptr;
    }
    // The "parent" property above places the popup on screen; this object parent owns it. When the
    // window's content is destroyed the popup goes too, which ends a wait in awaitResolved.
    popup->setParent(window()->contentItem());
    return popup;
}

// Waits for the popup's resolved signal and then disposes of the popup, so callers must not use it
// afterwards. Pass false for `open` when the popup has been opened already.
QCoro::Task<QVariant> PromptHost::awaitResolved(QObject* popup, bool open) {
    QPointer<QObject> guard(popup);
    PopupAnswer answer;
    // Connected by signature because the signal is declared in QML and has no C++ member to point
    // to.
    QObject::connect(popup, SIGNAL(resolved(QVariant)), &answer, SLOT(answer(QVariant)), Qt::QueuedConnection);
    // Without this, a popup destroyed before it resolved would leave the coroutine waiting for
    // good. The connection belongs to the local answer object, so it is gone when the popup is
    // deleted after a normal answer.
    QObject::connect(popup, &QObject::destroyed, &answer, [&answer] {
        QMetaObject::invokeMethod(&answer, "answer", Qt::QueuedConnection, Q_ARG(QVariant, QVariant()));
    });
    // Answers travel queued, so one given while the popup is still opening is delivered only after
    // the wait below has begun.
    if (open)
        QMetaObject::invokeMethod(popup, "open");
    const QVariant value = (co_await nextArgument(&answer, &PopupAnswer::answered)).value_or(QVariant());
    // The guard is null when the popup's destruction was what ended the wait; otherwise the popup
    // is left to the event loop to delete.
    if (guard)
        guard->deleteLater();
    co_return value;
}

QCoro::Task<bool> PromptHost::confirm(ConfirmRequest request) {
    QObject* dialog = createPopup(QStringLiteral("ConfirmDialog.qml"),
                                  {{QStringLiteral("title"), request.title},
                                   {QStringLiteral("message"), request.message},
                                   {QStringLiteral("confirmLabel"), request.confirmLabel},
                                   {QStringLiteral("cancelLabel"), request.cancelLabel},
                                   {QStringLiteral("destructive"), request.destructive},
                                   {QStringLiteral("dismissOnOutsideClick"), request.dismissOnOutsideClick}});
    if (!dialog)
        co_return false;
    // The account's language can arrive while the question is open: one that knows its wording follows.
    if (request.word) {
        // The dialog is the connection's context, so the wording function is not called after the
        // dialog is gone. It fills a fresh request, of which only the four texts are taken over;
        // the destructive flag and the outside-click rule stay as first asked.
        QObject::connect(&L10n::instance(), &L10n::catalogChanged, dialog, [dialog, word = request.word] {
            ConfirmRequest again;
            word(again);
            dialog->setProperty("title", again.title);
            dialog->setProperty("message", again.message);
            dialog->setProperty("confirmLabel", again.confirmLabel);
            dialog->setProperty("cancelLabel", again.cancelLabel);
        });
    }
    const QVariant value = co_await awaitResolved(dialog);
    // Only a real boolean true is a yes. The invalid value of a destroyed dialog, or an answer of
    // another type, counts as no.
    co_return value.typeId() == QMetaType::Bool && value.toBool();
}

void PromptHost::showSnackBar(SnackBarMessage message) {
    m_snackBars->enqueue(std::move(message));
}

void PromptHost::showSnack(const QString& text, bool isError) {
    m_snackBars->show(text, isError);
}

// Returns at once; the chosen item's action runs later from the menu's signal. Without a popup
// nothing is shown and no action runs.
void PromptHost::showContextMenu(QList<AdaptiveMenuItem> items, QPointF position) {
    QVariantList entries;
    for (const AdaptiveMenuItem& item : items)
        entries << QVariantMap{{QStringLiteral("label"), item.label}, {QStringLiteral("icon"), item.icon}};
    QObject* menu = createPopup(QStringLiteral("ContextMenu.qml"), {{QStringLiteral("entries"), entries}});
    if (!menu)
        return;
    // The account's language can arrive while the menu is open: the entries that know their wording follow.
    QList<std::function<QString()>> wordings;
    // One wording for each row, in the order of the rows; it is an empty function where the label
    // is fixed, so that the indexes match those of the entries.
    for (const AdaptiveMenuItem& item : items)
        wordings << item.word;
    if (std::any_of(wordings.cbegin(), wordings.cend(), [](const auto& word) { return bool(word); })) {
        // The handler keeps its own copy of the entries and changes it in place, hence mutable.
        // The menu gets the whole list again, with icons and fixed labels as they were.
        QObject::connect(&L10n::instance(), &L10n::catalogChanged, menu, [menu, wordings, entries]() mutable {
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (!wordings.at(i))
                    continue;
                QVariantMap entry = entries.at(i).toMap();
                entry.insert(QStringLiteral("label"), wordings.at(i)());
                entries[i] = entry;
            }
            menu->setProperty("entries", entries);
        });
    }
    // The menu's parent is the window's content item, so the position must be given in that item's
    // coordinates.
    menu->setProperty("x", position.x());
    menu->setProperty("y", position.y());
    auto* answer = new PopupAnswer(menu);
    // Not queued, unlike in awaitResolved: no coroutine waits here, so the action runs while the
    // menu's signal is still being handled.
    QObject::connect(menu, SIGNAL(resolved(QVariant)), answer, SLOT(answer(QVariant)));
    // The items are moved into the handler, which must therefore stay their last use in this
    // method.
    QObject::connect(answer, &PopupAnswer::answered, menu, [actions = std::move(items)](const QVariant& index) {
        bool ok = false;
        const int i = index.toInt(&ok);
        // With three items only 0 to 2 are taken; an answer that is no number, an index outside
        // the list or an item without an action does nothing.
        if (ok && i >= 0 && i < actions.size() && actions[i].action)
            actions[i].action();
    });
    // Deleted later rather than at once, because the menu is still sending its closed signal.
    QObject::connect(menu, SIGNAL(closed()), menu, SLOT(deleteLater()));
    QMetaObject::invokeMethod(menu, "open");
}

// The result is an index into the request's choices, or none when the sheet was dismissed, was
// destroyed or could not be shown.
QCoro::Task<std::optional<int>> PromptHost::chooseInSheet(SheetRequest request) {
    QVariantList entries;
    for (const SheetChoice& choice : request.choices)
        entries << QVariantMap{{QStringLiteral("label"), choice.label}, {QStringLiteral("icon"), choice.icon}};
    QObject* sheet = createPopup(QStringLiteral("ChoiceSheet.qml"),
                                 {{QStringLiteral("title"), request.title}, {QStringLiteral("entries"), entries}});
    if (!sheet)
        co_return std::nullopt;
    // The account's language can arrive while the sheet is open: a title and rows that know their wording
    // follow, a name given as it stands stays.
    const auto wordedRow = [](const SheetChoice& choice) { return bool(choice.word); };
    if (request.wordTitle || std::any_of(request.choices.cbegin(), request.choices.cend(), wordedRow)) {
        // The title function and the choices are copied into the handler, so it does not lean on
        // the coroutine's own request.
        QObject::connect(&L10n::instance(), &L10n::catalogChanged, sheet,
                         [sheet, wordTitle = request.wordTitle, choices = request.choices] {
                             if (wordTitle)
                                 sheet->setProperty("title", wordTitle());
                             QVariantList labels;
                             // Rows with a fixed label are sent along too, so the list has one
                             // label for each row and the positions agree.
                             for (const SheetChoice& choice : choices)
                                 labels << (choice.word ? choice.word() : choice.label);
                             QMetaObject::invokeMethod(sheet, "relabel", Q_ARG(QVariant, QVariant(labels)));
                         });
    }
    const QVariant value = co_await awaitResolved(sheet);
    bool ok = false;
    const int index = value.toInt(&ok);
    // The answer comes from QML as a loose value, so it must be a number within the list before
    // callers may index with it.
    if (!value.isValid() || !ok || index < 0 || index >= request.choices.size())
        co_return std::nullopt;
    co_return index;
}

// Returns a dialog that is already open, or null when the program's own is to be used. Once a try
// has failed, later calls return null straight away.
QObject* PromptHost::openPlatformDialog(const QString& title, const QStringList& patterns, bool save,
                                       const QString& folder, const QString& suggestedName) {
    if (!platformDialogMayExist())
        return nullptr;
    // The patterns alone: a filter's label would be a word of one language in the desktop's dialog.
    const QStringList filters = patterns.isEmpty() ? QStringList() : QStringList{patterns.join(QLatin1Char(' '))};
    // The suggested name is joined to the folder for saving: "a.json" in "/home/x" becomes the
    // address of "/home/x/a.json". For opening, or without a name, the address stays empty.
    QObject* dialog = createPopup(
        QStringLiteral("NativeFilePrompt.qml"),
        {{QStringLiteral("title"), title},
         {QStringLiteral("saving"), save},
         {QStringLiteral("nameFilters"), filters},
         {QStringLiteral("folder"), QUrl::fromLocalFile(folder)},
         {QStringLiteral("suggestedFile"), save && !suggestedName.isEmpty()
                                               ? QUrl::fromLocalFile(QDir(folder).filePath(suggestedName))
                                               : QUrl()}});
    if (dialog) {
        // The filter is in place only while the dialog opens; the earlier handler is put back
        // right after, so messages at other times never pass through it.
        previousMessageHandler() = qInstallMessageHandler(withoutWidgetsPlea);
        QMetaObject::invokeMethod(dialog, "open");
        qInstallMessageHandler(previousMessageHandler());
        // Whether the platform really showed a dialog is known only after the attempt to open it.
        // One that was not shown has nobody waiting on it yet and is deleted directly.
        if (dialog->property("shown").toBool())
            return dialog;
        delete dialog;
    }
    platformDialogMayExist() = false;
    AppLogger::log(QStringLiteral("The platform offers no file dialog; the program shows its own"),
                   QStringLiteral("PromptHost"));
    return nullptr;
}

QCoro::Task<std::optional<QString>> PromptHost::pickFile(QString title, QStringList nameFilters, bool save,
                                                         QString suggestedName) {
    // The host can be destroyed while the dialog is open, so after the wait it is reached only
    // through this pointer.
    QPointer<PromptHost> self(this);
    const QString folder = FileChooser::startFolder(save);
    // Only the last part of the suggestion counts: "reports/a.json" gives "a.json", so a
    // suggestion cannot lead out of the start folder.
    const QString name = QFileInfo(suggestedName).fileName();
    QVariant answer;
    if (QObject* platformDialog =
            openPlatformDialog(title, FileChooser::patternsOf(nameFilters), save, folder, name)) {
        // openPlatformDialog has opened it already, so it must not be opened a second time.
        answer = co_await awaitResolved(platformDialog, false);
    } else {
        // The chooser has no owner until its dialog exists. If the dialog cannot be made it is
        // deleted by hand; otherwise it becomes the dialog's child and is deleted with it.
        auto* chooser = new FileChooser;
        chooser->setTitle(title);
        chooser->setSaving(save);
        chooser->setNameFilters(nameFilters);
        chooser->setFolder(folder);
        chooser->setFileName(save ? name : QString());
        // Holds the guarded pointer rather than the host itself, so a question asked after the
        // host is gone is answered no.
        chooser->setConfirmReplace([self](QString fileName) { return askToReplace(self, std::move(fileName)); });
        QObject* dialog = createPopup(QStringLiteral("FilePrompt.qml"),
                                      {{QStringLiteral("chooser"), QVariant::fromValue(chooser)}});
        if (!dialog) {
            delete chooser;
            showSnackBar(wordedNotice(
                [] { return L10n::instance().text(QStringLiteral("fileDialogUnavailable")); }, true));
            co_return std::nullopt;
        }
        chooser->setParent(dialog);
        answer = co_await awaitResolved(dialog);
    }
    bool foreign = false;
    const std::optional<QString> path = localPathOf(answer, &foreign);
    // An answer that is no local file is told to the person, while a cancel, which also gives no
    // path, passes in silence.
    if (foreign) {
        AppLogger::log(QStringLiteral("A file dialog answered with a location that is not a local file"),
                       QStringLiteral("PromptHost"));
        if (self)
            self->showSnackBar(wordedNotice(
                [] { return L10n::instance().text(QStringLiteral("fileDialogNotLocal")); }, true));
        co_return std::nullopt;
    }
    // The next dialog starts from this folder. A cancelled dialog leaves the remembered one as it
    // was.
    if (path)
        FileChooser::rememberFolder(QFileInfo(*path).absolutePath());
    co_return path;
}

// Without a window the answer is no, so nothing that needs the person's consent goes ahead
// unasked.
QCoro::Task<bool> CurrentHostPrompter::confirm(ConfirmRequest request) {
    QPointer<PromptHost> host = PromptHost::current();
    if (!host) {
        AppLogger::log(QStringLiteral("No window to ask in; answered no"), QStringLiteral("PromptHost"));
        co_return false;
    }
    co_return co_await host->confirm(std::move(request));
}

void CurrentHostPrompter::showSnackBar(SnackBarMessage message) {
    if (PromptHost* host = PromptHost::current()) {
        host->showSnackBar(std::move(message));
        return;
    }
    // Notices may quote shared titles and addresses: the log keeps only that one was dropped.
    AppLogger::log(QStringLiteral("No window for a notice; dropped"), QStringLiteral("PromptHost"));
}

// Without a host the menu is dropped without a log entry and none of its actions runs.
void CurrentHostPrompter::showContextMenu(QList<AdaptiveMenuItem> items, QPointF position) {
    if (PromptHost* host = PromptHost::current())
        host->showContextMenu(std::move(items), position);
}

QCoro::Task<std::optional<int>> CurrentHostPrompter::chooseInSheet(SheetRequest sheet) {
    QPointer<PromptHost> host = PromptHost::current();
    if (!host) {
        AppLogger::log(QStringLiteral("No window for a sheet; dismissed"), QStringLiteral("PromptHost"));
        co_return std::nullopt;
    }
    co_return co_await host->chooseInSheet(std::move(sheet));
}

void DesktopPlatformActions::copyText(const QString& text) {
    ProgramClipboard::setText(text);
}

QString DesktopPlatformActions::clipboardText() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

QCoro::Task<std::optional<QString>> DesktopPlatformActions::pickOpenFile(QString title, QStringList nameFilters) {
    QPointer<PromptHost> host = PromptHost::current();
    if (!host) {
        AppLogger::log(QStringLiteral("No window for a file dialog; nothing chosen"), QStringLiteral("PromptHost"));
        co_return std::nullopt;
    }
    // Opening has no suggested name, so an empty one is passed.
    co_return co_await host->pickFile(title, nameFilters, false, {});
}

QCoro::Task<std::optional<QString>> DesktopPlatformActions::pickSaveFile(QString title, QString suggestedName,
                                                                         QStringList nameFilters) {
    QPointer<PromptHost> host = PromptHost::current();
    if (!host) {
        AppLogger::log(QStringLiteral("No window for a file dialog; nothing chosen"), QStringLiteral("PromptHost"));
        co_return std::nullopt;
    }
    co_return co_await host->pickFile(title, nameFilters, true, suggestedName);
}

bool DesktopPlatformActions::launchUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool DesktopPlatformActions::revealFile(const QString& canonicalPath) {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    // A file manager on the session bus opens the folder with the file chosen, also where nothing opens
    // addresses (no xdg-open).
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is no interface to ask, and the folder is launched as on other
    // platforms.
    if (QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr) {
        const QString service = QStringLiteral("org.freedesktop.FileManager1");
        const QDBusReply<bool> running = daemon->isServiceRegistered(service);
        const QDBusReply<QStringList> startable = daemon->activatableServiceNames();
        // A file manager that is not running will do if the bus can start it. This is settled
        // before the call because send reports only that the message was queued, not that anyone
        // took it.
        if ((running.isValid() && running.value()) || (startable.isValid() && startable.value().contains(service))) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                               service, QStringLiteral("ShowItems"));
            call << QStringList{QUrl::fromLocalFile(canonicalPath).toString()} << QString();
            if (bus.send(call))
                return true;
        }
    }
#endif
    // Reached when no file manager was asked, and on platforms without this bus: the folder opens,
    // without the file being chosen in it.
    return PlatformActions::revealFile(canonicalPath);
}

} // namespace qm

#include "prompt_host.moc"
