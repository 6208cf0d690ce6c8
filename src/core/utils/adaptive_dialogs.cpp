#include "core/utils/adaptive_dialogs.h"

#include "core/errors/programming_error.h"
#include "core/utils/next_emission.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace qm {

namespace {

// Bridges a QML signal carrying a result to something a coroutine can await.
class PopupResult : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public Q_SLOTS:
    void resolve(const QVariant& value) { Q_EMIT resolved(value); }
    void choose(int index) { Q_EMIT resolved(index); }
    void reword() { Q_EMIT reworded(); }
Q_SIGNALS:
    void resolved(const QVariant& value);
    void reworded();
};

QObject* createPopup(QQuickItem* context, const char* file, const QVariantMap& properties) {
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !context->window())
        throw ProgrammingError("A dialog needs an item shown in a QML window");
    QQmlComponent component(engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/core/utils/") + QLatin1String(file)));
    QObject* popup = component.createWithInitialProperties(properties, qmlContext(context));
    if (!popup)
        throw ProgrammingError(component.errorString().toStdString());
    popup->setParent(context->window()->contentItem());
    popup->setProperty("parent", QVariant::fromValue(context->window()->contentItem()));
    return popup;
}

// The confirmation, worded again by `word` (when given) whenever the interface language changes while it is
// open.
QCoro::Task<std::optional<bool>> showConfirm(QQuickItem* context, AdaptiveConfirmTexts texts,
                                             std::function<AdaptiveConfirmTexts()> word, bool isDestructive);

} // namespace

AdaptiveMenuItem wordedMenuItem(std::function<QString()> word, QString icon, std::function<void()> action) {
    AdaptiveMenuItem item;
    item.label = word();
    item.icon = std::move(icon);
    item.action = std::move(action);
    item.word = std::move(word);
    return item;
}

void showAdaptiveContextMenu(QQuickItem* context, QList<AdaptiveMenuItem> items, QPointF position) {
    // The entries as the menu shows them; `again`: worded anew where an entry knows its wording.
    const auto entriesOf = [](const QList<AdaptiveMenuItem>& list, bool again) {
        QVariantList entries;
        for (const AdaptiveMenuItem& item : list) {
            entries << QVariantMap{{QStringLiteral("label"), again && item.word ? item.word() : item.label},
                                   {QStringLiteral("icon"), item.icon}};
        }
        return entries;
    };
    QObject* menu = createPopup(context, "AdaptiveContextMenu.qml",
                                {{QStringLiteral("entries"), entriesOf(items, false)}});
    // The popup relays the change of the interface language; the entries that know their wording follow it,
    // a name given as it stands stays.
    const auto worded = [](const AdaptiveMenuItem& item) { return bool(item.word); };
    if (std::any_of(items.cbegin(), items.cend(), worded)) {
        auto* relay = new PopupResult(menu);
        QObject::connect(menu, SIGNAL(languageChanged()), relay, SLOT(reword()));
        QObject::connect(relay, &PopupResult::reworded, menu,
                         [menu, items, entriesOf] { menu->setProperty("entries", entriesOf(items, true)); });
    }
    menu->setProperty("x", position.x());
    menu->setProperty("y", position.y());
    auto* result = new PopupResult(menu);
    QObject::connect(menu, SIGNAL(chosen(int)), result, SLOT(choose(int)));
    QObject::connect(result, &PopupResult::resolved, menu,
                     [actions = std::move(items)](const QVariant& index) {
                         const int i = index.toInt();
                         if (i >= 0 && i < actions.size() && actions[i].action)
                             actions[i].action();
                     });
    QObject::connect(menu, SIGNAL(closed()), menu, SLOT(deleteLater()));
    QMetaObject::invokeMethod(menu, "open");
}

QCoro::Task<std::optional<bool>> showAdaptiveConfirmDialog(QQuickItem* context, QString title,
                                                           QString message, QString confirmLabel,
                                                           QString cancelLabel, bool isDestructive) {
    co_return co_await showConfirm(context, {title, message, confirmLabel, cancelLabel}, {}, isDestructive);
}

QCoro::Task<std::optional<bool>> showAdaptiveConfirmDialog(QQuickItem* context,
                                                           std::function<AdaptiveConfirmTexts()> word,
                                                           bool isDestructive) {
    const AdaptiveConfirmTexts texts = word();
    co_return co_await showConfirm(context, texts, std::move(word), isDestructive);
}

namespace {

QCoro::Task<std::optional<bool>> showConfirm(QQuickItem* context, AdaptiveConfirmTexts texts,
                                             std::function<AdaptiveConfirmTexts()> word, bool isDestructive) {
    QObject* dialog = createPopup(context, "AdaptiveConfirmDialog.qml",
                                  {{QStringLiteral("title"), texts.title},
                                   {QStringLiteral("message"), texts.message},
                                   {QStringLiteral("confirmLabel"), texts.confirmLabel},
                                   {QStringLiteral("cancelLabel"), texts.cancelLabel},
                                   {QStringLiteral("isDestructive"), isDestructive}});
    QPointer<QObject> guard(dialog);
    // The popup relays the change of the interface language: a dialog that knows its wording follows it.
    if (word) {
        auto* relay = new PopupResult(dialog);
        QObject::connect(dialog, SIGNAL(languageChanged()), relay, SLOT(reword()));
        QObject::connect(relay, &PopupResult::reworded, dialog, [dialog, word] {
            const AdaptiveConfirmTexts again = word();
            dialog->setProperty("title", again.title);
            dialog->setProperty("message", again.message);
            dialog->setProperty("confirmLabel", again.confirmLabel);
            dialog->setProperty("cancelLabel", again.cancelLabel);
        });
    }
    // The bridge lives in this coroutine, not in the dialog: a dialog destroyed while open (its window
    // closed, its page torn down) must still answer its caller, as dismissed. Answers are queued so the
    // caller never resumes inside the dialog's own signal handlers or its destructor; the first one wins.
    PopupResult result;
    QObject::connect(dialog, SIGNAL(resolved(QVariant)), &result, SLOT(resolve(QVariant)),
                     Qt::QueuedConnection);
    QObject::connect(dialog, &QObject::destroyed, &result, [&result] {
        QMetaObject::invokeMethod(&result, "resolve", Qt::QueuedConnection, Q_ARG(QVariant, QVariant()));
    });
    QMetaObject::invokeMethod(dialog, "open");
    const QVariant value = (co_await nextArgument(&result, &PopupResult::resolved)).value_or(QVariant());
    if (guard)
        guard->deleteLater();
    if (value.typeId() == QMetaType::Bool)
        co_return value.toBool();
    co_return std::nullopt;
}

} // namespace

} // namespace qm

#include "adaptive_dialogs.moc"
