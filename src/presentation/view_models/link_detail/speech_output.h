#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace qm {

// The device's own voice as the read-aloud bar uses it: one utterance at a time, with a completion signal
// and pause (the settings screen's DeviceSpeechEngine only configures and speaks a test sentence).
class ReaderSpeechEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Speaks the text; utteranceFinished follows when it has been spoken to its end (not after stop()).
    virtual void speak(const QString& text) = 0;
    virtual void stop() = 0;
    // False when the engine cannot pause.
    virtual bool pause() = 0;
    // A locale tag such as "de" or "en-GB"; an unknown one leaves the engine's language alone.
    virtual void setLanguage(const QString& tag) = 0;
    // 0.15 (slowest) to 1.0 (fastest); 0.5 is the normal pace.
    virtual void setRate(double rate) = 0;

Q_SIGNALS:
    void utteranceFinished();
};

// Plays one local audio file.
class SpeechAudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void setFile(const QString& path) = 0;
    virtual void setSpeed(double speed) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // The file played to its end.
    void completed();
    // The file could not be played.
    void failed(const QString& message);
};

// The platform's engine (Qt TextToSpeech) and player (Qt Multimedia).
std::unique_ptr<ReaderSpeechEngine> makeSystemSpeechEngine();
std::unique_ptr<SpeechAudioPlayer> makeSystemAudioPlayer();

} // namespace qm
