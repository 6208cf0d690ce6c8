#include "presentation/base/prompt_host.h"

#include "core/utils/app_logger.h"
#include "l10n/l10n.h"
#include "presentation/base/snack_bar_queue.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace qm {

namespace {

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

// The file dialog draws its own Qt Quick implementation, whose QML Qt loads only when the dialog opens; when
// a module it imports is missing, Qt goes on with the implementation it failed to make and the program ends.
// Compiling that QML first turns the missing module into an error the caller can report.
bool fileDialogImplementationLoads(QQmlEngine& engine, QString* error) {
    for (const char* file : {"FileDialog.qml", "FolderDialog.qml"}) {
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/")
                                     + QLatin1String(file)));
        if (!component.isReady()) {
            *error = component.errorString().trimmed();
            return false;
        }
    }
    return true;
}

} // namespace

PromptHost::PromptHost(QQuickItem* parent) : QQuickItem(parent), m_snackBars(new SnackBarQueue(this)) {}

PromptHost::~PromptHost() = default;

PromptHost* PromptHost::current() {
    return currentHost().data();
}

void PromptHost::componentComplete() {
    QQuickItem::componentComplete();
    currentHost() = this;
}

QObject* PromptHost::createPopup(const QString& file, const QVariantMap& properties) {
    return createPopupAt(QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/presentation/widgets/") + file), properties);
}

QObject* PromptHost::createPopupAt(const QUrl& url, const QVariantMap& properties) {
    QQmlEngine* engine = qmlEngine(this);
    if (!engine || !window()) {
        AppLogger::log(QStringLiteral("A prompt needs a shown window: ") + url.toString(), QStringLiteral("PromptHost"));
        return nullptr;
    }
    QQmlComponent component(engine, url);
    // Placed in the window from the start: a popup that first lays itself out without a parent and is then
    // moved measures its texts twice over.
    QVariantMap placed = properties;
    placed.insert(QStringLiteral("parent"), QVariant::fromValue(window()->contentItem()));
    QObject* popup = component.createWithInitialProperties(placed, qmlContext(this));
    if (!popup) {
        AppLogger::log(QStringLiteral("Prompt failed to load: ") + component.errorString(),
                       QStringLiteral("PromptHost"));
        return nullptr;
    }
    popup->setParent(window()->contentItem());
    return popup;
}

QCoro::Task<QVariant> PromptHost::awaitResolved(QObject* popup) {
    QPointer<QObject> guard(popup);
    PopupAnswer answer;
    QObject::connect(popup, SIGNAL(resolved(QVariant)), &answer, SLOT(answer(QVariant)), Qt::QueuedConnection);
    QObject::connect(popup, &QObject::destroyed, &answer, [&answer] {
        QMetaObject::invokeMethod(&answer, "answer", Qt::QueuedConnection, Q_ARG(QVariant, QVariant()));
    });
    QMetaObject::invokeMethod(popup, "open");
    const QVariant value = co_await qCoro(&answer, &PopupAnswer::answered);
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
    const QVariant value = co_await awaitResolved(dialog);
    co_return value.typeId() == QMetaType::Bool && value.toBool();
}

void PromptHost::showSnackBar(SnackBarMessage message) {
    m_snackBars->enqueue(std::move(message));
}

void PromptHost::showSnack(const QString& text, bool isError) {
    m_snackBars->show(text, isError);
}

void PromptHost::showContextMenu(QList<AdaptiveMenuItem> items, QPointF position) {
    QVariantList entries;
    for (const AdaptiveMenuItem& item : items)
        entries << QVariantMap{{QStringLiteral("label"), item.label}, {QStringLiteral("icon"), item.icon}};
    QObject* menu = createPopup(QStringLiteral("ContextMenu.qml"), {{QStringLiteral("entries"), entries}});
    if (!menu)
        return;
    menu->setProperty("x", position.x());
    menu->setProperty("y", position.y());
    auto* answer = new PopupAnswer(menu);
    QObject::connect(menu, SIGNAL(resolved(QVariant)), answer, SLOT(answer(QVariant)));
    QObject::connect(answer, &PopupAnswer::answered, menu, [actions = std::move(items)](const QVariant& index) {
        bool ok = false;
        const int i = index.toInt(&ok);
        if (ok && i >= 0 && i < actions.size() && actions[i].action)
            actions[i].action();
    });
    QObject::connect(menu, SIGNAL(closed()), menu, SLOT(deleteLater()));
    QMetaObject::invokeMethod(menu, "open");
}

QCoro::Task<std::optional<int>> PromptHost::chooseInSheet(QString title, QList<SheetChoice> choices) {
    QVariantList entries;
    for (const SheetChoice& choice : choices)
        entries << QVariantMap{{QStringLiteral("label"), choice.label}, {QStringLiteral("icon"), choice.icon}};
    QObject* sheet = createPopup(QStringLiteral("ChoiceSheet.qml"),
                                 {{QStringLiteral("title"), title}, {QStringLiteral("entries"), entries}});
    if (!sheet)
        co_return std::nullopt;
    const QVariant value = co_await awaitResolved(sheet);
    bool ok = false;
    const int index = value.toInt(&ok);
    if (!value.isValid() || !ok || index < 0 || index >= choices.size())
        co_return std::nullopt;
    co_return index;
}

QCoro::Task<std::optional<QString>> PromptHost::pickFile(QString title, QStringList nameFilters, bool save,
                                                         QString suggestedName) {
    QObject* dialog = createPopup(QStringLiteral("FilePrompt.qml"),
                                  {{QStringLiteral("title"), title},
                                   // The dialog opens over its window, which it cannot find from its parent.
                                   {QStringLiteral("parentWindow"), QVariant::fromValue<QWindow*>(window())},
                                   {QStringLiteral("nameFilters"), nameFilters},
                                   {QStringLiteral("saving"), save},
                                   {QStringLiteral("suggestedFile"),
                                    suggestedName.isEmpty()
                                        ? QUrl()
                                        : QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                                              + QLatin1Char('/') + QFileInfo(suggestedName).fileName())}});
    QString error;
    if (dialog && !fileDialogImplementationLoads(*qmlEngine(this), &error)) {
        AppLogger::log(QStringLiteral("File dialog failed to load: ") + error, QStringLiteral("PromptHost"));
        delete dialog;
        dialog = nullptr;
    }
    if (!dialog) {
        showSnack(L10n::instance().text(QStringLiteral("fileDialogUnavailable")), true);
        co_return std::nullopt;
    }
    const QVariant value = co_await awaitResolved(dialog);
    const QUrl url = value.toUrl();
    if (!url.isLocalFile())
        co_return std::nullopt;
    co_return url.toLocalFile();
}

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

void CurrentHostPrompter::showContextMenu(QList<AdaptiveMenuItem> items, QPointF position) {
    if (PromptHost* host = PromptHost::current())
        host->showContextMenu(std::move(items), position);
}

QCoro::Task<std::optional<int>> CurrentHostPrompter::chooseInSheet(QString title, QList<SheetChoice> choices) {
    QPointer<PromptHost> host = PromptHost::current();
    if (!host) {
        AppLogger::log(QStringLiteral("No window for a sheet; dismissed"), QStringLiteral("PromptHost"));
        co_return std::nullopt;
    }
    co_return co_await host->chooseInSheet(std::move(title), std::move(choices));
}

void DesktopPlatformActions::copyText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QString DesktopPlatformActions::clipboardText() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

QCoro::Task<std::optional<QString>> DesktopPlatformActions::pickOpenFile(QString title, QStringList nameFilters) {
    QPointer<PromptHost> host = PromptHost::current();
    if (!host)
        co_return std::nullopt;
    co_return co_await host->pickFile(title, nameFilters, false, {});
}

QCoro::Task<std::optional<QString>> DesktopPlatformActions::pickSaveFile(QString title, QString suggestedName,
                                                                         QStringList nameFilters) {
    QPointer<PromptHost> host = PromptHost::current();
    if (!host)
        co_return std::nullopt;
    co_return co_await host->pickFile(title, nameFilters, true, suggestedName);
}

bool DesktopPlatformActions::launchUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace qm

#include "prompt_host.moc"
