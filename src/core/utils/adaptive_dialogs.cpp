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
Q_SIGNALS:
    void resolved(const QVariant& value);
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
    QVariantList entries;
    for (const AdaptiveMenuItem& item : items)
        entries << QVariantMap{{QStringLiteral("label"), item.label}, {QStringLiteral("icon"), item.icon}};
    QObject* menu = createPopup(context, "AdaptiveContextMenu.qml", {{QStringLiteral("entries"), entries}});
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
    QObject* dialog = createPopup(context, "AdaptiveConfirmDialog.qml",
                                  {{QStringLiteral("title"), title},
                                   {QStringLiteral("message"), message},
                                   {QStringLiteral("confirmLabel"), confirmLabel},
                                   {QStringLiteral("cancelLabel"), cancelLabel},
                                   {QStringLiteral("isDestructive"), isDestructive}});
    QPointer<QObject> guard(dialog);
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

} // namespace qm

#include "adaptive_dialogs.moc"
