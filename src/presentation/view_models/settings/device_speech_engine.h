#pragma once

#include <QString>
#include <QVariantList>

#include <memory>

class QObject;

namespace qm {

// The device's text-to-speech engine as read-aloud uses it. Calls may throw; callers decide whether a
// failure matters. A voice is a map with the text entries "name" and "locale".
class DeviceSpeechEngine {
public:
    virtual ~DeviceSpeechEngine();

    // Every voice the engine offers, in any language.
    virtual QVariantList voices() = 0;
    // Prepares audio output before speaking (nothing to do on most desktops).
    virtual void setupAudio() = 0;
    virtual void setLanguage(const QString& localeTag) = 0;
    // The speaking rate from 0.15 (slowest) to 1.0 (fastest); 0.5 is the engine's normal pace.
    virtual void setSpeechRate(double rate) = 0;
    virtual void setVoice(const QString& name, const QString& localeTag) = 0;
    virtual void speak(const QString& text) = 0;
    virtual void stop() = 0;

    // The desktop's engine over QTextToSpeech (its default plug-in).
    static std::unique_ptr<DeviceSpeechEngine> createDefault();
};

} // namespace qm
