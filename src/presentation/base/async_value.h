#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace qm {

// One asynchronous value a screen shows: loading, failed with a text, or ready. A refresh keeps the previous
// value (and its view) until the new one arrives, so a screen does not flash back to its skeleton; only the
// newest load may finish it (an older one that ends later is ignored). `view` is what the four-view switch
// of the page shows.
class AsyncValue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("An asynchronous value belongs to its view model")
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(View view READ view NOTIFY changed)
    Q_PROPERTY(QVariant value READ value NOTIFY changed)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY changed)
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    enum class State { Loading, Failed, Ready };
    Q_ENUM(State)
    enum class View { LoadingView, FailureView, EmptyView, ContentView };
    Q_ENUM(View)

    explicit AsyncValue(QObject* parent = nullptr);

    State state() const { return m_state; }
    View view() const;
    QVariant value() const { return m_value; }
    bool hasValue() const { return m_hasValue; }
    bool isEmpty() const { return m_empty; }
    // Loading again while an earlier value is kept.
    bool isRefreshing() const { return m_state == State::Loading && m_hasValue; }
    QString errorText() const { return m_error; }

    // Starts a load; the returned ticket finishes it. A newer start voids older tickets.
    quint64 begin();
    // Both return false (and change nothing) for a voided ticket.
    bool finish(quint64 ticket, QVariant value, bool empty = false);
    bool fail(quint64 ticket, QString errorText);

    // The failure view's retry: the owner loads again.
    Q_INVOKABLE void retry() { Q_EMIT retryRequested(); }

Q_SIGNALS:
    void changed();
    void retryRequested();

private:
    State m_state = State::Loading;
    QVariant m_value;
    bool m_hasValue = false;
    bool m_empty = false;
    QString m_error;
    quint64 m_ticket = 0;
};

} // namespace qm
