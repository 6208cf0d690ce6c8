#pragma once

#include "app/route_table.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace qm {

class AuthStateSource;
class PendingInviteSource;

// The application's router: every navigation passes the redirect, then a page is shown on the QML StackView
// (pageRequested). The authentication state's changes re-run the redirect for the current location.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The router is owned by the application container")
    Q_PROPERTY(QString currentLocation READ currentLocation NOTIFY currentLocationChanged)
public:
    enum class Mode { Replace, Push };
    Q_ENUM(Mode)

    static constexpr int maxRedirects = 10;

    Router(RouteTable routes, AuthStateSource* auth, PendingInviteSource* invites, QObject* parent = nullptr);

    // Path and query of the page on top, "" before the first navigation.
    QString currentLocation() const { return m_stack.isEmpty() ? QString() : m_stack.back(); }

    Q_INVOKABLE void go(const QString& address, const QVariant& extra = {});
    Q_INVOKABLE void push(const QString& address, const QVariant& extra = {});
    // Closes the page on top, whichever it is (a share arriving replaces the editor shown).
    Q_INVOKABLE void pop();
    // A page leaving closes itself only: nothing happens unless the page `page` names is the one on top (a
    // page covered by another never closes the one over it).
    Q_INVOKABLE bool popPage(quint64 page);
    // The same for the page at `index` of the stack (0: the first), as the page stack counts it.
    Q_INVOKABLE bool popPageAt(int index);
    // True when a page lies under the top one.
    Q_INVOKABLE bool canPop() const { return m_stack.size() > 1; }
    // The page on top (0 before the first navigation); each page shown gets a number of its own.
    quint64 topPage() const { return m_pages.isEmpty() ? 0 : m_pages.back(); }
    // Shows the first page ("/").
    Q_INVOKABLE void start();
    // Gives a page the view model it was shown with: destroyed with `page`, or at once when the page failed
    // to load (`page` null).
    Q_INVOKABLE void adoptViewModel(QObject* viewModel, QObject* page);

    // The navigation itself; a later navigation supersedes one still resolving its redirect.
    QCoro::Task<void> navigate(QString address, QVariant extra, Mode mode);

Q_SIGNALS:
    void pageRequested(qm::Router::Mode mode, const QUrl& page, const QVariantMap& properties,
                       const QString& location);
    void popRequested();
    void currentLocationChanged();

private:
    QCoro::Task<void> refresh();
    QCoro::Task<std::optional<QString>> resolve(QString address);
    // Shows the page of a resolved location; false when no route matches it.
    bool show(const QString& address, const QVariant& extra, Mode mode);

    RouteTable m_routes;
    AuthStateSource* m_auth;
    PendingInviteSource* m_invites;
    QStringList m_stack;
    QList<quint64> m_pages; // the number of each page of m_stack
    quint64 m_lastPage = 0;
    quint64 m_generation = 0;
};

} // namespace qm
