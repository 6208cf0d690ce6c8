// What the home screen does with one link of its list: open it, add one, its menu, the read-aloud bar of a
// long press, and the menu's actions.
#include "presentation/view_models/home/home_view_model.h"

#include "core/utils/app_logger.h"
#include "core/utils/web_url_policy.h"
#include "domain/entities/link_entity.h"
#include "presentation/base/navigator.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/helpers/link_delete_flow.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/providers/pending_add_link_prefill.h"
#include "presentation/state/link_list_model.h"
#include "presentation/view_models/home/home_view_model_support.h"
#include "presentation/view_models/link_detail/article_reader_text.h"
#include "presentation/view_models/link_detail/article_reader_view_model.h"

#include <QTimer>

namespace qm {

using home::catalog;
using home::kLogTag;

// An empty id pushes nothing; the route would otherwise be a bare "/link/" that names no link.
void HomeViewModel::openLink(const QString& linkId) {
    if (!linkId.isEmpty())
        m_services.navigator->push(QStringLiteral("/link/") + linkId, {});
}

void HomeViewModel::addLink() {
    openAddLink(std::nullopt);
}

// The editor route is pushed only while the add-link session is idle. When it is busy, a prefill
// is handed to the session and a plain add just gets a notice, so no second editor is opened over
// the first.
void HomeViewModel::openAddLink(std::optional<PendingAddLinkPrefill> prefill) {
    AddLinkSessionNotifier& session = m_services.addLinkSession;
    if (!session.isIdle()) {
        if (!prefill) {
            // Nothing is queued: the notice says only that the editor is open.
            snack([] { return catalog().homeAddLinkEditorOpen(); });
            return;
        }
        // The session decides what becomes of the prefill. Only a queued one is announced; any
        // other outcome ends here without a notice.
        const AddLinkIntakeOutcome outcome = session.request(*prefill);
        if (outcome == AddLinkIntakeOutcome::queued)
            snack([] { return catalog().shareAddLinkBusySnackbar(); });
        return;
    }
    // The prefill travels as the argument of the push; an invalid QVariant means there is none.
    m_services.navigator->push(QStringLiteral("/link/new"), prefill ? QVariant::fromValue(*prefill) : QVariant());
}

// Searches the list shown at this moment, so a link that has left it gives an empty string. The
// menu uses that to leave out its browser entry.
QString HomeViewModel::linkUrl(const QString& linkId) const {
    const LinkListModel& model = shownModel();
    const QStringList ids = model.ids();
    const int row = int(ids.indexOf(linkId));
    if (row < 0)
        return {};
    return model.data(model.index(row), LinkListModel::UrlRole).toString();
}

bool HomeViewModel::isFavorite(const QString& linkId) const {
    const LinkListModel& model = shownModel();
    const int row = int(model.ids().indexOf(linkId));
    // The row test comes first: an id that is not listed has row -1 and counts as no favourite,
    // without the model being read.
    return row >= 0 && model.data(model.index(row), LinkListModel::IsFavoriteRole).toBool();
}

// --- the long press and the read-aloud bar ------------------------------------------------------------------

void HomeViewModel::longPressLink(const QString& linkId, QPointF position) {
    // The task is not awaited. It runs at once up to its first suspension, and the rest follows
    // from the event loop.
    longPressNow(linkId, position);
}

// Id and position are taken by value, because the coroutine goes on after its caller has returned
// and references could dangle by then.
QCoro::Task<void> HomeViewModel::longPressNow(QString linkId, QPointF position) {
    QPointer<HomeViewModel> self(this);
    std::optional<LinkEntity> link;
    if (m_services.actions.loadLink) {
        try {
            link = co_await m_services.actions.loadLink(linkId);
        } catch (...) {
            // The menu still works from the row's own values.
            AppLogger::error(QStringLiteral("Reading the pressed link failed"), kLogTag,
                             {std::current_exception(), {}, {}, {}});
        }
        // The view model may be gone after the await, so this test has to come before any member
        // is used again, on the failure path too.
        if (!self)
            co_return;
    }
    // Reading aloud needs the loaded link, the reader services and a script for the article. If
    // one is missing, the press opens the menu instead.
    if (link && m_services.actions.readerServices && article_reader::articleReaderScript(*link)) {
        startReading(*link);
        co_return;
    }
    showLinkMenu(linkId, position);
}

void HomeViewModel::startReading(const LinkEntity& link) {
    ArticleReaderServices services = m_services.actions.readerServices(link.id());
    // Without an engine the press falls back to the menu, at a default position since none is
    // passed in. This returns before m_reader is touched, so a reading already under way goes on.
    if (!services.makeEngine) {
        showLinkMenu(link.id(), {});
        return;
    }
    if (m_reader) {
        // Another link was being read: its bar goes without counting that link as read.
        m_reader->disconnect(this);
        // Stopping follows the disconnect, so an ended signal sent meanwhile cannot reach
        // onReaderEnded and release the reader in the middle of its replacement.
        m_reader->stop();
        m_reader.release()->deleteLater();
    }
    // The same source goes to the locale choice and to the reader, so the voice's language is
    // chosen for the text that is read.
    const QString source = QStringLiteral("original");
    const QString locale = article_reader::articleSpeechLocale(L10n::instance().localeName(), link, source);
    m_reader = std::make_unique<ArticleReaderViewModel>(link, source, locale, std::move(services));
    // Copied for the connection below, which outlives the `link` reference.
    const QString linkId = link.id();
    connect(m_reader.get(), &ArticleReaderViewModel::ended, this,
            [this, linkId](bool finished) { onReaderEnded(linkId, finished); });
    Q_EMIT readerChanged();
    QPointer<ArticleReaderViewModel> reader(m_reader.get());
    // It starts once the bar is on screen, unless it was replaced or ended before.
    QTimer::singleShot(0, this, [this, reader] {
        // A live pointer alone is not enough, since a replaced reader exists until its deferred
        // deletion. If B replaces A before A's timer fires, A may still be non-null, but m_reader
        // holds B and A is not started.
        if (reader && reader == m_reader.get())
            reader->start();
    });
}

void HomeViewModel::onReaderEnded(const QString& linkId, bool finished) {
    if (m_reader) {
        m_reader->disconnect(this);
        // This runs inside the reader's own ended signal, so the reader must not be destroyed on
        // the spot; deleteLater() waits until the event loop is back in control.
        m_reader.release()->deleteLater();
    }
    // m_reader is already empty here, so whoever listens finds no reader.
    Q_EMIT readerChanged();
    // Only the bar's own End read counts the link as read; a cancelled or failed reading does not.
    if (finished && m_services.actions.markRead)
        runAction(kLogTag, [this, linkId]() -> QCoro::Task<void> { co_await m_services.actions.markRead(linkId); },
                  [](const QString& error) { return error; });
}

// --- the link menu ------------------------------------------------------------------------------------------

void HomeViewModel::showLinkMenu(const QString& linkId, QPointF position) {
    QList<AdaptiveMenuItem> items;
    // Each entry acts on this link while the home page still exists.
    const auto onLink = [self = QPointer<HomeViewModel>(this), linkId](void (HomeViewModel::*act)(const QString&)) {
        // Each entry holds its own copy of the id and the method, as it may be picked long after
        // this call has returned.
        return [self, linkId, act] {
            if (self)
                (self.data()->*act)(linkId);
        };
    };
    if (!linkUrl(linkId).isEmpty())
        items.append(wordedMenuItem([] { return catalog().homeContextMenuOpen(); },
                                    QStringLiteral("open_in_browser"), onLink(&HomeViewModel::openInBrowser)));
    items.append(wordedMenuItem([] { return catalog().actionShare(); }, QStringLiteral("share"),
                                onLink(&HomeViewModel::shareLink)));
    items.append(wordedMenuItem([] { return catalog().homeContextMenuEdit(); }, QStringLiteral("edit"),
                                onLink(&HomeViewModel::editLink)));
    // Read once, so that word and icon agree: a favourite offers the unfavourite wording with
    // "star", any other link the favourite wording with "star_border".
    const bool favorite = isFavorite(linkId);
    items.append(wordedMenuItem(
        [favorite] { return favorite ? catalog().actionUnfavorite() : catalog().actionFavorite(); },
        favorite ? QStringLiteral("star") : QStringLiteral("star_border"), onLink(&HomeViewModel::toggleFavorite)));
    items.append(wordedMenuItem([] { return catalog().dialogDelete(); }, QStringLiteral("delete"),
                                onLink(&HomeViewModel::deleteLink)));
    prompter().showContextMenu(items, position);
}

void HomeViewModel::openInBrowser(const QString& linkId) {
    // The address is looked up again at the click and trimmed before the check, so the string that
    // is checked is the very one that is opened.
    const QString url = linkUrl(linkId).trimmed();
    if (!isSafeWebUrl(url))
        return; // an address that is no web address is ignored
    if (!platform().openWebUrl(url))
        snack([] { return catalog().snackbarCouldNotOpenLink(); }, true);
}

void HomeViewModel::editLink(const QString& linkId) {
    m_services.navigator->push(QStringLiteral("/link/") + linkId + QStringLiteral("/edit"), {});
}

void HomeViewModel::shareLink(const QString& linkId) {
    runAction(kLogTag,
              [this, linkId]() -> QCoro::Task<void> { co_await shown(m_services.actions.shareLink(linkId)); },
              [](const QString&) { return catalog().linkShareFailed(); });
}

void HomeViewModel::toggleFavorite(const QString& linkId) {
    // The haptic comes before the action starts and so says nothing about its success.
    platform().lightHaptic();
    runAction(kLogTag,
              [this, linkId]() -> QCoro::Task<void> { co_await shown(m_services.actions.toggleFavorite(linkId)); },
              [](const QString& error) { return error; });
}

void HomeViewModel::deleteLink(const QString& linkId) {
    runAction(
        kLogTag,
        [this, linkId]() -> QCoro::Task<void> {
            // The delete function is copied, so the step given to the confirmation flow does not
            // reach through this view model.
            const auto remove = m_services.actions.deleteLink;
            QCoro::Task<LinkDeleteOutcome> deleting = confirmAndDeleteLink(
                this, &prompter(), &platform(), [remove, linkId] { return remove(linkId); });
            const LinkDeleteOutcome outcome = co_await std::move(deleting);
            // A reported failure is announced here and a thrown one by the handler below, with the
            // same sentence; other outcomes stay silent.
            if (outcome == LinkDeleteOutcome::failed)
                snack([] { return catalog().snackbarCouldNotDeleteLink(); }, true);
        },
        [](const QString&) { return catalog().snackbarCouldNotDeleteLink(); });
}

} // namespace qm
