#pragma once

#include "presentation/base/view_model.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace qm {

class DeviceSpeechEngine;
class PreferenceStore;

// The read-aloud block of the settings screen: engine, speed, language and device voice, each stored at
// once, and a test sentence spoken with the chosen device voice.
class TtsSettingsViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings route")
    // "device" or "cloud".
    Q_PROPERTY(QString engine READ engine NOTIFY changed)
    Q_PROPERTY(QStringList speedLabels READ speedLabels CONSTANT)
    Q_PROPERTY(int speedIndex READ speedIndex NOTIFY changed)
    Q_PROPERTY(QStringList languageCodes READ languageCodes NOTIFY changed)
    Q_PROPERTY(QStringList languageLabels READ languageLabels NOTIFY changed)
    // -1 when the current language is not offered; the placeholder then shows.
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY changed)
    Q_PROPERTY(QString languagePlaceholder READ languagePlaceholder NOTIFY changed)
    Q_PROPERTY(bool languageEnabled READ languageEnabled NOTIFY changed)
    // "System default", then the voices of the language ("name · REGION").
    Q_PROPERTY(QStringList voiceLabels READ voiceLabels NOTIFY changed)
    Q_PROPERTY(int voiceIndex READ voiceIndex NOTIFY changed)
public:
    using IsSignedIn = std::function<bool()>;

    TtsSettingsViewModel(Prompter& prompter, PlatformActions& platform, PreferenceStore& preferences,
                         std::unique_ptr<DeviceSpeechEngine> engine, IsSignedIn signedIn,
                         QObject* parent = nullptr);
    ~TtsSettingsViewModel() override;

    QString engine() const { return m_engineName; }
    QStringList speedLabels() const;
    int speedIndex() const;
    QStringList languageCodes() const { return m_languages; }
    QStringList languageLabels() const;
    int languageIndex() const { return int(m_languages.indexOf(m_language)); }
    QString languagePlaceholder() const;
    bool languageEnabled() const { return !m_voices.isEmpty(); }
    QStringList voiceLabels() const;
    int voiceIndex() const;
    QString language() const { return m_language; }
    QString voice() const { return m_voice; }
    double speed() const { return m_speed; }
    const QVariantList& voices() const { return m_voices; }

    // Reads the stored preferences and the device's voices (done once when made).
    Q_INVOKABLE void load();
    Q_INVOKABLE void chooseEngine(const QString& engine);
    Q_INVOKABLE void chooseSpeed(int index);
    Q_INVOKABLE void chooseLanguage(int index);
    Q_INVOKABLE void chooseVoice(int index);
    Q_INVOKABLE void testVoice();

    // The label of a language code in the dropdown.
    static QString languageName(const QString& code);

Q_SIGNALS:
    void changed();

private:
    QVariantList visibleVoices() const;
    QString interfaceLanguage() const;

    PreferenceStore& m_preferences;
    std::unique_ptr<DeviceSpeechEngine> m_speech;
    IsSignedIn m_signedIn;
    QString m_engineName = QStringLiteral("device");
    double m_speed = 1.0;
    QString m_voice;
    QString m_language;
    QVariantList m_voices;
    QStringList m_languages;
};

} // namespace qm
