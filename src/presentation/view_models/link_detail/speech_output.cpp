/*
 * Wraps Qt's speech engine and media player behind two interfaces and turns their state changes
 * into signals for the end of an utterance, the end of a file and a playback error. The Qt objects
 * are children of their wrapper and go with it.
 */
#include "presentation/view_models/link_detail/speech_output.h"

#include <QAudioOutput>
#include <QLocale>
#include <QMediaPlayer>
#include <QTextToSpeech>
#include <QUrl>

#include <algorithm>

namespace qm {

namespace {

class SystemSpeechEngine final : public ReaderSpeechEngine {
public:
    SystemSpeechEngine() : m_engine(new QTextToSpeech(this)) {
        connect(m_engine, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
            // Speaking back to ready without a stop in between: the utterance was spoken to its end.
            if (state == QTextToSpeech::Ready && m_speaking) {
                m_speaking = false;
                Q_EMIT utteranceFinished();
            }
        });
    }

    void speak(const QString& text) override {
        m_speaking = true;
        m_engine->say(text);
    }
    void stop() override {
        // Cleared before the engine stops, so that its return to ready is not reported as a
        // finished utterance.
        m_speaking = false;
        m_engine->stop();
    }
    // The state is read right after the request, so false means the engine had not paused by then.
    bool pause() override {
        m_engine->pause();
        return m_engine->state() == QTextToSpeech::Paused;
    }
    void setLanguage(const QString& tag) override {
        // A tag that Qt cannot parse gives the C locale; that, or a locale the engine lacks,
        // leaves the current voice language as it was.
        const QLocale locale(tag);
        if (locale.language() != QLocale::C && m_engine->availableLocales().contains(locale))
            m_engine->setLocale(locale);
    }
    // A rate of 0.75 becomes 0.5 and 0.25 becomes -0.5; anything above 1 or below 0 is held at the
    // end of the scale.
    void setRate(double rate) override {
        // The engine's scale runs from -1 to 1 with 0 as the normal pace (0.5 here).
        m_engine->setRate(std::clamp((rate - 0.5) * 2.0, -1.0, 1.0));
    }

private:
    QTextToSpeech* m_engine;
    bool m_speaking = false;
};

class SystemAudioPlayer final : public SpeechAudioPlayer {
public:
    SystemAudioPlayer() : m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this)) {
        m_player->setAudioOutput(m_output);
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            // Reached only when the file plays out; stop() does not lead here.
            if (status == QMediaPlayer::EndOfMedia)
                Q_EMIT completed();
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& message) { Q_EMIT failed(message); });
    }

    void setFile(const QString& path) override { m_player->setSource(QUrl::fromLocalFile(path)); }
    void setSpeed(double speed) override { m_player->setPlaybackRate(speed); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }

private:
    QMediaPlayer* m_player;
    QAudioOutput* m_output;
};

} // namespace

std::unique_ptr<ReaderSpeechEngine> makeSystemSpeechEngine() {
    return std::make_unique<SystemSpeechEngine>();
}

std::unique_ptr<SpeechAudioPlayer> makeSystemAudioPlayer() {
    return std::make_unique<SystemAudioPlayer>();
}

} // namespace qm
