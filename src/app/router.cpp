/*
 * Turns navigation requests into page requests for the QML side, keeping a stack of locations and
 * a parallel list of page numbers. go() and push() run navigate(), which awaits the redirects in
 * resolve() and then lets show() change the stack and emit pageRequested. Both lists must grow and
 * shrink together, since popPage() compares numbers from one while canPop() counts the other.
 * navigate() and refresh() suspend, so each checks afterwards that the router still exists and
 * that no later navigation has begun.
 */
#include "app/router.h"

#include "core/routing/auth_state_source.h"
#include "core/routing/route_redirect.h"
#include "core/utils/app_logger.h"

#include <QPointer>
#include <QUrl>

namespace qm {

namespace {
const QString kRouter = QStringLiteral("Router");

QString pathAndQuery(const QUrl& url) {
    QString text = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        text += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return text;
}
} // namespace

Router::Router(RouteTable routes, AuthStateSource* auth, PendingInviteSource* invites, QObject* parent)
    : QObject(parent), m_routes(std::move(routes)), m_auth(auth), m_invites(invites) {
    connect(m_auth, &AuthStateSource::changed, this, [this] { refresh(); });
}

void Router::go(const QString& address, const QVariant& extra) {
    navigate(address, extra, Mode::Replace);
}
void Router::push(const QString& address, const QVariant& extra) {
    navigate(address, extra, Mode::Push);
}
void Router::start() {
    go(QStringLiteral("/"));
}

void Router::pop() {
    // The last page stays, so a pop never leaves the stack empty.
    if (m_stack.size() <= 1)
        return;
    m_stack.removeLast();
    m_pages.removeLast();
    Q_EMIT popRequested();
    Q_EMIT currentLocationChanged();
}

bool Router::popPage(quint64 page) {
    // With pages 1 and 2 on the stack, popPage(1) returns false and popPage(2) closes the top; a
    // second popPage(2) does nothing, as numbers are not reused.
    if (page == 0 || page != topPage() || !canPop())
        return false;
    pop();
    return true;
}

bool Router::popPageAt(int index) {
    if (index < 0 || index >= m_pages.size())
        return false;
    return popPage(m_pages.at(index));
}

void Router::adoptViewModel(QObject* viewModel, QObject* page) {
    if (!viewModel)
        return;
    if (page)
        viewModel->setParent(page);
    else
        viewModel->deleteLater();
}

QCoro::Task<std::optional<QString>> Router::resolve(QString address) {
    // Each target is put through the redirect again until none is given. Ten redirects in a row
    // end the attempt, even if the tenth target would need no more.
    for (int i = 0; i < maxRedirects; ++i) {
        const std::optional<QString> next = co_await routeRedirect(address, m_auth, m_invites);
        if (!next)
            co_return address;
        address = *next;
    }
    AppLogger::error(QStringLiteral("Too many redirects for: ") + addressPathForLog(address), kRouter);
    co_return std::nullopt;
}

QCoro::Task<void> Router::navigate(QString address, QVariant extra, Mode mode) {
    // Of two quick calls the first gets 1 and the second 2; when the first resumes, 1 no longer
    // equals m_generation and it leaves without showing anything.
    const quint64 generation = ++m_generation;
    QPointer<Router> self(this);
    const std::optional<QString> resolved = co_await resolve(address);
    // `self` has to be tested first: m_generation belongs to a router that may have been destroyed
    // during the wait.
    if (!self || generation != m_generation || !resolved)
        co_return;

    if (show(*resolved, extra, mode))
        co_return;
    AppLogger::log(QStringLiteral("Route error for: ") + addressPathForLog(*resolved) +
                       QStringLiteral(" \u2014 redirecting to home"),
                   kRouter);
    // Home as it is, without its redirects: they may lead back to the location that has no page (a
    // parked invite whose join page is missing), and round again.
    if (QUrl(*resolved).path() != QLatin1String("/"))
        show(QStringLiteral("/"), {}, Mode::Replace);
}

bool Router::show(const QString& address, const QVariant& extra, Mode mode) {
    const QUrl url(address);
    std::optional<RouteMatch> match = m_routes.match(url);
    if (!match)
        return false;
    match->extra = extra;
    const QString location = pathAndQuery(url);
    if (mode == Mode::Replace) {
        m_stack.clear();
        m_pages.clear();
    }
    m_stack.append(location);
    // The number must be added before viewModelFor() runs, because a RouterNavigator made there
    // reads topPage() to learn which page it belongs to. Clearing the stack does not restart the
    // count, so a late popPage() from a replaced page matches nothing.
    m_pages.append(++m_lastPage);
    QVariantMap properties = m_routes.propertiesFor(*match);
    if (QObject* viewModel = m_routes.viewModelFor(*match))
        properties.insert(QStringLiteral("viewModel"), QVariant::fromValue(viewModel));
    Q_EMIT pageRequested(mode, match->page, properties, location);
    Q_EMIT currentLocationChanged();
    return true;
}

QCoro::Task<void> Router::refresh() {
    if (m_stack.isEmpty())
        co_return;
    const QString current = m_stack.back();
    // pop() leaves m_generation alone, so the depth and the location are remembered too, to notice
    // a pop during the wait.
    const qsizetype depth = m_stack.size();
    const quint64 generation = m_generation;
    QPointer<Router> self(this);
    const std::optional<QString> resolved = co_await resolve(current);
    // A navigation or a pop that happened meanwhile decides where we are.
    if (!self || generation != m_generation || m_stack.size() != depth || m_stack.back() != current ||
        !resolved || *resolved == current)
        co_return;
    // A sign-in page opened over another page hands the user back to that page once signed in, rather
    // than dropping the whole stack for home.
    if (depth > 1 && QUrl(current).path() == QLatin1String("/auth") && *resolved == QLatin1String("/")) {
        // With "/link/7" under "/auth", this uncovers "/link/7", and the second refresh() checks
        // that location against the new authentication state.
        pop();
        co_await refresh();
        co_return;
    }
    co_await navigate(*resolved, {}, Mode::Replace);
}

} // namespace qm
