// The detail page's read-aloud bar: whether the shown text can be read, the bar's start in the shown
// language, and its end (only the reader's own End read counts the link as read).
#include "presentation/view_models/link_detail/link_detail_view_model.h"

#include "domain/entities/link_entity.h"
#include "presentation/state/link_state_family.h"
#include "presentation/view_models/link_detail/article_reader_text.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace qm {

bool LinkDetailViewModel::canReadAloud() const {
    const std::optional<LinkEntity> link = shownLink();
    return link && m_deps.reader.makeEngine && article_reader::articleReaderScript(*link).has_value();
}

void LinkDetailViewModel::showReader() {
    if (m_reader || m_readerPreparing || !canReadAloud())
        return;
    const std::optional<LinkEntity> stored = storedLink();
    const std::optional<LinkEntity> link = shownLink();
    const bool translated = isShowingTranslation();
    const QString source = translated ? u"translation"_s : u"original"_s;
    const QString locale = contentLocale();
    const QString speechLocale =
        article_reader::articleSpeechLocale(locale, translated ? *link : *stored, source, locale);
    m_reader = std::make_unique<ArticleReaderViewModel>(*link, source, speechLocale, m_deps.reader);
    connect(m_reader.get(), &ArticleReaderViewModel::ended, this, &LinkDetailViewModel::onReaderEnded);
    connect(m_reader.get(), &ArticleReaderViewModel::preparingChanged, this, [this](bool preparing) {
        if (preparing == m_readerPreparing)
            return;
        m_readerPreparing = preparing;
        Q_EMIT readerChanged();
    });
    Q_EMIT readerChanged();
    QPointer<ArticleReaderViewModel> reader(m_reader.get());
    QTimer::singleShot(0, this, [reader] {
        if (reader)
            reader->start();
    });
}

void LinkDetailViewModel::onReaderEnded(bool finished) {
    if (m_reader)
        m_reader.release()->deleteLater();
    m_readerPreparing = false;
    Q_EMIT readerChanged();
    // Only the reader's own End read counts the link as read; closing a failed or cancelled reading does not.
    if (finished)
        m_deps.state->markRead();
}

} // namespace qm
