#pragma once

#include "core/network/cancel_token.h"
#include "domain/entities/link_entity.h"
#include "presentation/view_models/settings/tts_preferences.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace qm {

class ReaderSpeechEngine;
class PreferenceStore;
class SpeechAudioPlayer;
class SpeechFileCache;
struct SpeechKey;

// What the read-aloud bar needs from the application; every member must be set except where noted.
struct ArticleReaderServices {
    // The read-aloud preferences the settings screen writes (engine, language, speed, voice).
    PreferenceStore* preferences = nullptr;
    std::function<bool()> isGuest;
    std::function<std::unique_ptr<ReaderSpeechEngine>()> makeEngine;
    std::function<std::unique_ptr<SpeechAudioPlayer>()> makePlayer;
    SpeechFileCache* cache = nullptr;
    // The backend's speech answer for (link id, locale, source); its "signed_url" names the audio file.
    std::function<QCoro::Task<QJsonObject>(QString linkId, QString locale, QString source, CancelToken token)>
        requestSpeech;
    // The tag of the interface language ("de", "zh-HK"); "en" when empty.
    std::function<QString()> appLocaleTag;
};

// The read-aloud bar of one link: reads its text with the device voice, piece by piece, or plays one audio
// file of the whole text made by the backend (cloud voice, signed-in users only), fetched once through the
// speech file cache. A generation counter voids every step started before the last start, stop, end or
// close, so a late answer never plays.
class ArticleReaderViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The read-aloud bar is made by its page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY changed)
    Q_PROPERTY(double speed READ speed NOTIFY changed)
    Q_PROPERTY(bool canSlower READ canSlower NOTIFY changed)
    Q_PROPERTY(bool canFaster READ canFaster NOTIFY changed)
    Q_PROPERTY(bool canPause READ canPause NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY changed)
    Q_PROPERTY(bool paused READ isPaused NOTIFY changed)
    Q_PROPERTY(bool cloudMode READ isCloudMode NOTIFY changed)
    Q_PROPERTY(Notice notice READ notice NOTIFY changed)
    Q_PROPERTY(int chunkCount READ chunkCount CONSTANT)
    Q_PROPERTY(int currentChunk READ currentChunk NOTIFY changed)
public:
    enum class Notice { None, Preparing, Failed };
    Q_ENUM(Notice)

    // `source`: "original" or "translation"; `locale`: the language chosen by the page.
    ArticleReaderViewModel(LinkEntity link, QString source, QString locale, ArticleReaderServices services,
                           QObject* parent = nullptr);
    ~ArticleReaderViewModel() override;

    QString title() const { return m_link.listTitle(); }
    QString speedLabel() const;
    double speed() const { return m_speed; }
    bool canSlower() const;
    bool canFaster() const;
    bool canPause() const { return m_playing && !m_paused; }
    bool canContinue() const;
    bool isPlaying() const { return m_playing; }
    bool isPaused() const { return m_paused; }
    bool isCloudMode() const { return m_cloudMode; }
    Notice notice() const { return m_notice; }
    int chunkCount() const { return int(m_chunks.size()); }
    int currentChunk() const { return m_current; }
    const QStringList& chunks() const { return m_chunks; }
    // The language the cloud voice is asked for and the cache is keyed by.
    QString speechLocale() const;
    QString apiSource() const;
    quint64 generation() const { return m_generation; }

    // Reads the stored speed, then starts reading (the page calls it once the bar is on screen).
    Q_INVOKABLE void start();
    Q_INVOKABLE void slower() { changeSpeed(-1); }
    Q_INVOKABLE void faster() { changeSpeed(+1); }
    Q_INVOKABLE void stop();
    Q_INVOKABLE void pause();
    // "Continue": resumes paused cloud audio; otherwise starts over.
    Q_INVOKABLE void resume();
    // "End read": stops everything (a cloud download of this bar too) and ends the read.
    Q_INVOKABLE void endRead();
    // The button of the preparing or failed cover: ends like End read, but the link does not count as read.
    Q_INVOKABLE void closeNotice();

Q_SIGNALS:
    void changed();
    // The bar is done; `finished` is true for End read (the page then marks the link read).
    void ended(bool finished);
    // Whether cloud audio is being prepared.
    void preparingChanged(bool preparing);

private:
    QCoro::Task<void> startPlayback();
    QCoro::Task<void> playCloud(quint64 generation);
    void playSource(const QString& path, quint64 generation);
    void speakFrom(int index);
    void applyDeviceSettings(const QString& text);
    void onChunkDone();
    void onPlayerCompleted();
    void changeSpeed(int delta);
    void stopCloudFetch();
    void finish(bool finished);
    void setNotice(Notice notice);
    SpeechKey speechKey() const;
    TtsPreferences preferences() const;
    ReaderSpeechEngine& engine();

    LinkEntity m_link;
    QString m_source;
    QString m_locale;
    ArticleReaderServices m_services;
    QString m_script;
    QStringList m_chunks;
    int m_current = 0;
    quint64 m_generation = 0;
    bool m_paused = false;
    bool m_playing = false;
    bool m_preparingChunk = false;
    bool m_cloudMode = false;
    bool m_ended = false;
    // A file the player refused was dropped and fetched again (once per bar).
    bool m_refetched = false;
    Notice m_notice = Notice::None;
    std::optional<CancelToken> m_cancel;
    std::optional<QString> m_fingerprint;
    double m_speed = 1.0;
    std::unique_ptr<ReaderSpeechEngine> m_engine;
    std::unique_ptr<SpeechAudioPlayer> m_player;
};

} // namespace qm
