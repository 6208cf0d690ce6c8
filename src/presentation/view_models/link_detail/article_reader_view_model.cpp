/*
 * Reads a link aloud on one of two paths, chosen by startPlayback at each start. On the device
 * path speakFrom speaks a piece and onChunkDone moves to the next; on the cloud path playCloud
 * obtains one audio file and playSource plays it. Both share the playing and paused flags, and
 * m_cloudMode tells which path's signals count. Starting, stopping and finishing raise
 * m_generation, and a step that waited compares its own number before it touches the bar.
 */
#include "presentation/view_models/link_detail/article_reader_view_model.h"

#include "core/errors/http_client_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "presentation/helpers/speech_file_cache.h"
#include "presentation/view_models/link_detail/article_reader_text.h"
#include "presentation/view_models/link_detail/speech_output.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace qm {

namespace {

const QString kTag = u"ArticleReader"_s;

// The error must not be null: rethrowing it is how its type is found, and an empty pointer cannot
// be rethrown.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpClientException& failure) {
        return failure.kind() == HttpClientException::Kind::cancel;
    } catch (...) {
        return false;
    }
}

QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return u"unknown failure"_s;
    }
}

} // namespace

ArticleReaderViewModel::ArticleReaderViewModel(LinkEntity link, QString source, QString locale,
                                               ArticleReaderServices services, QObject* parent)
    : QObject(parent), m_link(std::move(link)), m_source(std::move(source)), m_locale(std::move(locale)),
      m_services(std::move(services)) {
    m_script = article_reader::articleReaderScript(m_link).value_or(QString());
    m_chunks = article_reader::splitSpeechChunks(m_script);
}

ArticleReaderViewModel::~ArticleReaderViewModel() {
    // Voids every step still running. A cloud download is not cancelled: it finishes into the cache, so
    // the next reading of this text plays at once.
    ++m_generation;
    m_player.reset();
    if (m_engine)
        m_engine->stop();
}

TtsPreferences ArticleReaderViewModel::preferences() const {
    // Read afresh each time: a change on the settings screen applies to the next piece.
    return m_services.preferences ? readTtsPreferences(*m_services.preferences) : TtsPreferences{};
}

// The engine is made on first use and connected just once. Code that merely wants silence tests
// m_engine instead of calling this, so that no engine is made only to be stopped.
ReaderSpeechEngine& ArticleReaderViewModel::engine() {
    if (!m_engine) {
        m_engine = m_services.makeEngine();
        connect(m_engine.get(), &ReaderSpeechEngine::utteranceFinished, this,
                &ArticleReaderViewModel::onChunkDone);
    }
    return *m_engine;
}

QString ArticleReaderViewModel::speedLabel() const {
    return article_reader::speedLabel(m_speed);
}

bool ArticleReaderViewModel::canSlower() const {
    return m_speed > ttsSpeeds().front();
}

bool ArticleReaderViewModel::canFaster() const {
    return m_speed < ttsSpeeds().back();
}

// True when idle or paused with no notice showing. Cloud mode needs no pieces, since the audio
// file does not depend on them.
bool ArticleReaderViewModel::canContinue() const {
    if (m_notice != Notice::None || (m_playing && !m_paused))
        return false;
    return m_cloudMode || !m_chunks.isEmpty();
}

QString ArticleReaderViewModel::speechLocale() const {
    const QString chosen = article_reader::primaryLanguage(m_locale);
    if (!chosen.isEmpty())
        return chosen;
    const QString app = m_services.appLocaleTag ? m_services.appLocaleTag() : QString();
    return article_reader::guessSpeechLanguage(m_script, app.isEmpty() ? u"en"_s : app);
}

QString ArticleReaderViewModel::apiSource() const {
    return m_source == u"translation" ? u"translation"_s : u"original"_s;
}

// playCloud stores m_fingerprint before it asks for the key, so the failure handler in playSource
// later builds its key from the same fingerprint when it discards the file.
SpeechKey ArticleReaderViewModel::speechKey() const {
    return SpeechKey{m_link.id(), speechLocale(), apiSource(),
                     m_fingerprint.value_or(SpeechFileCache::fingerprint(m_link, m_script))};
}

void ArticleReaderViewModel::start() {
    m_speed = preferences().speed;
    Q_EMIT changed();
    (void)startPlayback();
}

QCoro::Task<void> ArticleReaderViewModel::startPlayback() {
    const quint64 generation = ++m_generation;
    const TtsPreferences prefs = preferences();
    m_speed = prefs.speed;
    // Without an isGuest callback the user counts as a guest, so the cloud path needs a callback
    // that answers false.
    const bool guest = !m_services.isGuest || m_services.isGuest();
    if (prefs.engine == u"cloud" && !guest) {
        co_await playCloud(generation);
        co_return;
    }
    // Cloud mode must be off before speaking, or onChunkDone would ignore the end of the first
    // piece.
    m_cloudMode = false;
    setNotice(Notice::None);
    speakFrom(0);
}

void ArticleReaderViewModel::speakFrom(int index) {
    if (index < 0 || index >= m_chunks.size())
        return;
    m_current = index;
    m_paused = false;
    m_playing = true;
    // While this flag is set onChunkDone ignores the engine, so a finished signal sent from within
    // stop() is not taken for the end of the new piece, which would skip it.
    m_preparingChunk = true;
    m_speed = preferences().speed;
    engine().stop();
    applyDeviceSettings(m_chunks.at(index));
    m_preparingChunk = false;
    engine().speak(m_chunks.at(index));
    Q_EMIT changed();
}

void ArticleReaderViewModel::applyDeviceSettings(const QString& text) {
    const TtsPreferences prefs = preferences();
    QString language = prefs.language;
    if (language.isEmpty())
        language = m_services.appLocaleTag ? m_services.appLocaleTag() : u"en"_s;
    if (!text.trimmed().isEmpty()) {
        // The language is guessed for each piece, so a text of mixed languages can change voice on
        // the way; the stored or interface language only serves as the fallback.
        const QString spoken = article_reader::guessSpeechLanguage(text, language);
        if (!spoken.isEmpty())
            engine().setLanguage(spoken);
    } else if (!language.isEmpty()) {
        engine().setLanguage(language);
    }
    // Normal speed 1.0 maps to an engine rate of 0.5, 0.75 to 0.375 and 2.0 to the upper bound
    // 1.0; speeds below 0.3 stay at 0.15.
    engine().setRate(std::clamp(0.5 * m_speed, 0.15, 1.0));
}

// Moves the reading on by one piece. With three pieces m_current goes 0, 1, 2; after the last the
// bar becomes idle at piece 0, ready to start over. The flags filter out signals caused by
// pausing, stopping or preparing rather than by a piece that was read to its end.
void ArticleReaderViewModel::onChunkDone() {
    if (m_ended || m_paused || m_preparingChunk || m_cloudMode)
        return;
    if (m_current + 1 < m_chunks.size()) {
        speakFrom(m_current + 1);
        return;
    }
    m_playing = false;
    m_current = 0;
    Q_EMIT changed();
}

QCoro::Task<void> ArticleReaderViewModel::playCloud(quint64 generation) {
    const QString fingerprint = SpeechFileCache::fingerprint(m_link, m_script);
    m_fingerprint = fingerprint;
    const SpeechKey key = speechKey();
    SpeechFileCache* cache = m_services.cache;
    // A file already in the cache plays at once, without the preparing notice or a cancel token.
    if (const std::optional<QString> ready = cache->readyFile(key)) {
        playSource(*ready, generation);
        co_return;
    }
    CancelToken token;
    m_cancel = token;
    setNotice(Notice::Preparing);
    // The bar may be destroyed while the download is awaited, so self has to be tested before any
    // member is read afterwards.
    QPointer<ArticleReaderViewModel> self(this);
    // Copies only: the download may outlive this bar and finish into the cache.
    auto requestSpeech = m_services.requestSpeech;
    const QString linkId = m_link.id();
    // The request belongs to the shared download (its token), not to this bar: another bar may wait on it.
    std::function<QCoro::Task<QString>(CancelToken)> request = [requestSpeech, linkId,
                                                                key](CancelToken download) -> QCoro::Task<QString> {
        const QJsonObject answer = co_await requestSpeech(linkId, key.locale, key.source, download);
        const QString url = answer.value(u"signed_url"_s).toString().trimmed();
        // An answer without a URL is thrown as an error, so it takes the same way through the
        // catch block below as a failed request.
        if (url.isEmpty()) {
            QuillmereApiException::Fields fields;
            fields.statusCode = 502;
            throw QuillmereApiException(u"empty speech url"_s, fields);
        }
        co_return url;
    };
    try {
        const QString path = co_await cache->fetch(token, key, request);
        if (!self || self->m_generation != generation || token.isCancelled())
            co_return;
        playSource(path, generation);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self || self->m_generation != generation)
            co_return;
        if (isCancellation(error)) {
            // Cancelled by someone else (this bar's own stop voided the generation): back to the idle bar.
            m_playing = false;
            setNotice(Notice::None);
            Q_EMIT changed();
            co_return;
        }
        AppLogger::error(u"Cloud speech failed: "_s + describe(error), kTag);
        // While this notice stands canContinue is false and resume does nothing; stop, closeNotice
        // or a new start clears it.
        setNotice(Notice::Failed);
    }
}

void ArticleReaderViewModel::playSource(const QString& path, quint64 generation) {
    // The player is made and connected once, then reused for later files, so its signals are never
    // handled twice.
    if (!m_player) {
        m_player = m_services.makePlayer();
        connect(m_player.get(), &SpeechAudioPlayer::completed, this, &ArticleReaderViewModel::onPlayerCompleted);
        connect(m_player.get(), &SpeechAudioPlayer::failed, this, [this](const QString& message) {
            AppLogger::error(u"Cloud speech playback failed: "_s + message, kTag);
            if (!m_cloudMode || !m_playing)
                return;
            m_playing = false;
            // A second refusal finds m_refetched set and ends in the Failed notice, which keeps a
            // file that cannot be played from being fetched in a loop.
            if (!m_refetched && m_services.cache && m_fingerprint) {
                // A cached file the player refuses would be refused for ever: it goes, and is fetched once more.
                m_refetched = true;
                m_player->stop();
                // The file has to be discarded before playCloud runs, or readyFile could hand back
                // the same one. The generation is kept, as this still belongs to the same start.
                m_services.cache->discard(speechKey());
                (void)playCloud(m_generation);
                return;
            }
            setNotice(Notice::Failed);
        });
    }
    if (generation != m_generation)
        return;
    m_player->setFile(path);
    m_player->setSpeed(m_speed);
    // Set before play(), because onPlayerCompleted and the failure handler ignore the player
    // outside cloud mode.
    m_cloudMode = true;
    m_paused = false;
    m_playing = true;
    setNotice(Notice::None);
    m_player->play();
    Q_EMIT changed();
}

// Cloud mode stays on here, so canContinue holds; with m_playing false, resume then starts over
// instead of continuing the finished file.
void ArticleReaderViewModel::onPlayerCompleted() {
    if (m_ended || m_paused || !m_cloudMode)
        return;
    m_playing = false;
    m_current = 0;
    Q_EMIT changed();
}

void ArticleReaderViewModel::changeSpeed(int delta) {
    const double next = article_reader::bumpSpeed(m_speed, delta);
    if (next == m_speed)
        return;
    m_speed = next;
    // The speed has to be stored because speakFrom reads it back from the preferences for each
    // piece; unsaved, it would be lost at the next one.
    if (m_services.preferences)
        storeTtsSpeed(*m_services.preferences, m_speed);
    if (m_cloudMode && m_player) {
        m_player->setSpeed(m_speed);
        Q_EMIT changed();
        return;
    }
    const QString text =
        m_chunks.isEmpty() ? QString() : m_chunks.at(std::clamp(m_current, 0, int(m_chunks.size()) - 1));
    // When paused or idle only the engine's settings change and nothing is spoken.
    applyDeviceSettings(text);
    if (m_playing && !m_paused && !m_chunks.isEmpty()) {
        // The piece being spoken starts again at the new pace.
        m_preparingChunk = true;
        engine().stop();
        m_preparingChunk = false;
        engine().speak(text);
    }
    Q_EMIT changed();
}

void ArticleReaderViewModel::stopCloudFetch() {
    // This bar leaves the download; it goes on while another bar still waits for the same file.
    if (m_cancel) {
        m_cancel->cancel(u"Read aloud stopped"_s);
        m_cancel.reset();
    }
}

// Silences both paths but leaves the bar usable, unlike finish. The generation is raised first, so
// a download that ends later finds itself outdated, and m_paused is set before the engine stops,
// so onChunkDone does not go on to the next piece.
void ArticleReaderViewModel::stop() {
    ++m_generation;
    m_paused = true;
    m_playing = false;
    stopCloudFetch();
    setNotice(Notice::None);
    m_current = 0;
    if (m_engine)
        m_engine->stop();
    if (m_player)
        m_player->stop();
    Q_EMIT changed();
}

void ArticleReaderViewModel::pause() {
    if (!canPause())
        return;
    // Set before the engine is touched: if it cannot pause it is stopped instead, and a finished
    // signal from that must not advance the reading. m_playing stays true, which lets resume tell
    // paused cloud audio from a stopped bar.
    m_paused = true;
    if (m_cloudMode && m_player) {
        m_player->pause();
    } else if (!engine().pause()) {
        engine().stop();
    }
    Q_EMIT changed();
}

void ArticleReaderViewModel::resume() {
    if (!canContinue())
        return;
    if (m_cloudMode && m_player && m_paused && m_playing) {
        m_paused = false;
        m_player->play();
        Q_EMIT changed();
        return;
    }
    (void)startPlayback();
}

void ArticleReaderViewModel::endRead() {
    finish(true);
}

void ArticleReaderViewModel::closeNotice() {
    finish(false);
}

void ArticleReaderViewModel::finish(bool finished) {
    // Makes ended go out at most once, whichever button comes first.
    if (m_ended)
        return;
    ++m_generation;
    stopCloudFetch();
    setNotice(Notice::None);
    m_ended = true;
    m_playing = false;
    if (m_engine)
        m_engine->stop();
    if (m_player)
        m_player->stop();
    Q_EMIT changed();
    Q_EMIT ended(finished);
}

void ArticleReaderViewModel::setNotice(Notice notice) {
    if (m_notice == notice)
        return;
    const bool wasPreparing = m_notice == Notice::Preparing;
    m_notice = notice;
    // Sent only on entering or leaving Preparing: Preparing to Failed sends false, None to Failed
    // sends nothing. m_notice is already updated, so receivers read the new value.
    if (wasPreparing != (notice == Notice::Preparing))
        Q_EMIT preparingChanged(notice == Notice::Preparing);
    Q_EMIT changed();
}

} // namespace qm
