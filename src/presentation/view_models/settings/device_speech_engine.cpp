/*
 * Puts QTextToSpeech behind the speech engine interface, in a class that callers get only through
 * createDefault(). Language tags come in and go out with hyphens, such as "de-DE", and are turned
 * into Qt's underscore form on the way. One QTextToSpeech object holds the locale, voice and rate,
 * so these are set before speak() for the text they should affect.
 */
#include "presentation/view_models/settings/device_speech_engine.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QVariantMap>
#include <QVoice>

#include <algorithm>

namespace qm {

DeviceSpeechEngine::~DeviceSpeechEngine() = default;

namespace {

QString tagOf(const QLocale& locale) {
    return locale.name().replace(QLatin1Char('_'), QLatin1Char('-'));
}

// Works on a copy, because QString::replace() changes the string it is called on.
QLocale localeOf(const QString& tag) {
    return QLocale(QString(tag).replace(QLatin1Char('-'), QLatin1Char('_')));
}

class QtDeviceSpeechEngine final : public DeviceSpeechEngine {
public:
    QtDeviceSpeechEngine() : m_speech(std::make_unique<QTextToSpeech>()) {}

    QVariantList voices() override {
        // Qt lists the voices of one locale at a time: walk them all, then put the locale back.
        QVariantList out;
        const QLocale before = m_speech->locale();
        for (const QLocale& locale : m_speech->availableLocales()) {
            m_speech->setLocale(locale);
            for (const QVoice& voice : m_speech->availableVoices())
                out.append(QVariantMap{{QStringLiteral("name"), voice.name()},
                                       {QStringLiteral("locale"), tagOf(locale)}});
        }
        m_speech->setLocale(before);
        return out;
    }
    void setupAudio() override {}
    void setLanguage(const QString& localeTag) override { m_speech->setLocale(localeOf(localeTag)); }
    // 0.5 becomes 0, 1.0 becomes 1.0 and 0.15 becomes -0.7; the clamp catches rates outside 0 to
    // 1.
    void setSpeechRate(double rate) override {
        // Qt's rate runs from -1 to 1 with 0 as the normal pace.
        m_speech->setRate(std::clamp((rate - 0.5) * 2.0, -1.0, 1.0));
    }
    // The locale goes first, since availableVoices() lists only the current locale's voices. An
    // unknown name leaves the new locale set without choosing a voice.
    void setVoice(const QString& name, const QString& localeTag) override {
        m_speech->setLocale(localeOf(localeTag));
        for (const QVoice& voice : m_speech->availableVoices()) {
            if (voice.name() == name) {
                m_speech->setVoice(voice);
                return;
            }
        }
    }
    void speak(const QString& text) override { m_speech->say(text); }
    void stop() override { m_speech->stop(); }

private:
    std::unique_ptr<QTextToSpeech> m_speech;
};

} // namespace

std::unique_ptr<DeviceSpeechEngine> DeviceSpeechEngine::createDefault() {
    return std::make_unique<QtDeviceSpeechEngine>();
}

} // namespace qm
