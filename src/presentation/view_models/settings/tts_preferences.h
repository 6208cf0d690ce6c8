#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace qm {

class DeviceSpeechEngine;
class PreferenceStore;

// The stored read-aloud preferences (device settings, never sent to the server).
struct TtsPreferences {
    QString engine = QStringLiteral("device"); // "device" or "cloud"
    QString language;                          // empty: follow the interface language
    double speed = 1.0;                        // always one of kTtsSpeeds
    QString voice;                             // "name|locale", or empty for the system default

    static inline const QString kEngineKey = QStringLiteral("article_reader_engine");
    static inline const QString kLanguageKey = QStringLiteral("article_reader_language");
    static inline const QString kSpeedKey = QStringLiteral("article_reader_speed");
    static inline const QString kVoiceKey = QStringLiteral("article_reader_voice");
};

// The seven speed steps, slowest first.
const QList<double>& ttsSpeeds();

TtsPreferences readTtsPreferences(const PreferenceStore& preferences);
QCoro::Task<TtsPreferences> loadTtsPreferences(const PreferenceStore& preferences);
// Each stores one preference.
void storeTtsEngine(PreferenceStore& preferences, const QString& engine);
void storeTtsLanguage(PreferenceStore& preferences, const QString& language);
void storeTtsSpeed(PreferenceStore& preferences, double speed);
void storeTtsVoice(PreferenceStore& preferences, const QString& voice);

// The speed step closest to `value`; ties go to the slower step, a value that is not a number gives 0.5.
double nearestTtsSpeed(double value);
// "en_us" → "en-US", "zh-hant-tw" → "zh-HANT", "EN" → "en", "-" → "".
QString ttsLocaleTag(const QString& text);
QString ttsPrimaryLanguage(const QString& text);
// The region shown beside a voice's name ("de-AT" → "AT", "fr" → "FR").
QString ttsRegion(const QString& locale);
QStringList ttsLanguageCodes(const QVariantList& voices);
QVariantList ttsVoicesForLanguage(const QVariantList& voices, const QString& code);
// Only maps with a name and a locale, the first of each storage form, sorted by name then region.
QVariantList ttsNormalizeVoices(const QVariantList& raw);
// The normalised voices of the engine; empty when it cannot list them.
QVariantList loadDeviceTtsVoices(DeviceSpeechEngine& engine);
QString ttsVoiceStorage(const QVariantMap& voice);
// The device rate of a speed factor: half of it, kept within 0.15 and 1.0.
double ttsDeviceRate(double speed);
// Configures the engine before speaking; engine failures are ignored. With a non-blank `speechText` the
// language is guessed from the text and the stored voice is not applied.
void applyDeviceTts(DeviceSpeechEngine& engine, const QString& language, const QString& voice, double speed,
                    const std::optional<QString>& speechText = std::nullopt);
// The language to speak `text` in, guessed from common words; the fallback's language (or "en") else.
QString speechLanguageOf(const QString& text, const QString& fallback);
QString ttsTestPhrase(const QString& language, const QString& fallback);

} // namespace qm
