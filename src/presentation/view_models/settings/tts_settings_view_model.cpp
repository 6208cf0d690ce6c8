/*
 * Holds the state behind the read-aloud settings: load() checks the stored preferences against the
 * voices the device offers, and the getters turn the result into labels and indexes. An accepted
 * choice updates its member, is written to the store and ends with changed(), on which the screen
 * reads the values again. Language and voice indexes count positions in lists made from m_voices,
 * so m_voices and m_languages have to be replaced together, as load() does. The speech engine
 * lists voices and speaks the test sentence; it may be null, which leaves the lists empty and the
 * test without effect.
 */
#include "presentation/view_models/settings/tts_settings_view_model.h"

#include "core/errors/error_text.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "presentation/base/platform_actions.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompter.h"
#include "presentation/view_models/settings/device_speech_engine.h"
#include "presentation/view_models/settings/tts_preferences.h"
#include "presentation/helpers/user_error_text.h"

namespace qm {

namespace {

const QString kTag = QStringLiteral("TtsSettings");

// Looked up on each call instead of being kept, so the texts follow a change of the interface
// language.
const AppLocalizations& messages() {
    return L10n::instance().current();
}

QString speedLabel(double speed) {
    // 1.0 reads "1.0×", 0.75 "0.75×".
    QString text = QString::number(speed, 'f', 2);
    // At most one zero goes: "1.50" becomes "1.5", and "1.00" stops at "1.0" instead of losing its
    // decimals.
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text + QChar(0x00D7);
}

} // namespace

TtsSettingsViewModel::TtsSettingsViewModel(Prompter& prompter, PlatformActions& platform,
                                           PreferenceStore& preferences, std::unique_ptr<DeviceSpeechEngine> engine,
                                           IsSignedIn signedIn, QObject* parent)
    : ViewModel(prompter, platform, parent), m_preferences(preferences), m_speech(std::move(engine)),
      m_signedIn(std::move(signedIn)) {
    // A new catalog changes the labels although no setting has changed, so the screen is told to
    // read them again. The speed labels hold no translated words and can stay constant.
    connect(&L10n::instance(), &L10n::catalogChanged, this, &TtsSettingsViewModel::changed);
    load();
}

// A test sentence may still be playing when the page closes. An exception must not leave a
// destructor, as that would end the program, so it is swallowed here.
TtsSettingsViewModel::~TtsSettingsViewModel() {
    if (m_speech) {
        try {
            m_speech->stop();
        } catch (...) {
        }
    }
}

QString TtsSettingsViewModel::interfaceLanguage() const {
    return ttsPrimaryLanguage(L10n::instance().localeName());
}

void TtsSettingsViewModel::load() {
    const TtsPreferences stored = readTtsPreferences(m_preferences);
    m_speed = stored.speed;
    m_voice = stored.voice;
    m_engineName = stored.engine;
    m_language = stored.language;
    m_voices = m_speech ? loadDeviceTtsVoices(*m_speech) : QVariantList();
    m_languages = ttsLanguageCodes(m_voices);
    const QString wanted = stored.language.toLower();
    const QString ui = interfaceLanguage().toLower();
    // The language is the stored one if the device has voices for it, else the interface language,
    // else the first listed. With "fr" stored, voices for de and en, and an English interface,
    // "en" is shown. Only the member changes; the store keeps "fr".
    if (m_languages.contains(wanted))
        m_language = wanted;
    else if (m_languages.contains(ui))
        m_language = ui;
    else if (!m_languages.isEmpty())
        m_language = m_languages.first();
    else
        m_language = QString();
    // A stored voice of another language is shown as the system default (and left stored as it is).
    bool voiceOffered = false;
    for (const QVariant& voice : ttsVoicesForLanguage(m_voices, m_language))
        voiceOffered = voiceOffered || ttsVoiceStorage(voice.toMap()) == stored.voice;
    m_voice = voiceOffered ? stored.voice : QString();
    Q_EMIT changed();
}

QStringList TtsSettingsViewModel::speedLabels() const {
    QStringList labels;
    for (const double speed : ttsSpeeds())
        labels.append(speedLabel(speed));
    return labels;
}

int TtsSettingsViewModel::speedIndex() const {
    // indexOf() compares doubles exactly, which works because nearestTtsSpeed() returns a value
    // taken from the same list.
    return int(ttsSpeeds().indexOf(nearestTtsSpeed(m_speed)));
}

QString TtsSettingsViewModel::languageName(const QString& code) {
    if (code == u"en")
        return messages().languageEnglish();
    if (code == u"de")
        return messages().languageGerman();
    if (code == u"fr")
        return messages().languageFrench();
    if (code == u"it")
        return messages().languageItalian();
    if (code == u"es")
        return messages().languageSpanish();
    // A code without a translated name is shown in capitals, so "nl" reads "NL".
    return code.toUpper();
}

QStringList TtsSettingsViewModel::languageLabels() const {
    QStringList labels;
    for (const QString& code : m_languages)
        labels.append(languageName(code));
    return labels;
}

QString TtsSettingsViewModel::languagePlaceholder() const {
    return m_language.isEmpty() ? messages().languageSystem() : m_language;
}

QVariantList TtsSettingsViewModel::visibleVoices() const {
    return ttsVoicesForLanguage(m_voices, m_language);
}

QStringList TtsSettingsViewModel::voiceLabels() const {
    // Row 0 is the system default, so the first voice is row 1. voiceIndex() and chooseVoice() use
    // the same shift and the same list, and the three must change together.
    QStringList labels{messages().ttsVoiceDefault()};
    for (const QVariant& voice : visibleVoices()) {
        const QVariantMap map = voice.toMap();
        labels.append(map.value(QStringLiteral("name")).toString() + QStringLiteral(" · ") +
                      ttsRegion(map.value(QStringLiteral("locale")).toString()));
    }
    return labels;
}

int TtsSettingsViewModel::voiceIndex() const {
    const QVariantList voices = visibleVoices();
    for (int i = 0; i < voices.size(); ++i) {
        if (ttsVoiceStorage(voices.at(i).toMap()) == m_voice)
            return i + 1;
    }
    return 0;
}

void TtsSettingsViewModel::chooseEngine(const QString& engine) {
    if (engine != u"device" && engine != u"cloud")
        return;
    platform().lightHaptic();
    // A missing callback counts as signed out; calling an empty std::function would throw.
    if (engine == u"cloud" && !(m_signedIn && m_signedIn())) {
        prompter().showSnackBar(wordedNotice([] { return messages().ttsModeCloudNeedsSignIn(); }));
        Q_EMIT changed(); // the selector goes back to the stored engine
        return;
    }
    m_engineName = engine;
    storeTtsEngine(m_preferences, engine);
    Q_EMIT changed();
}

void TtsSettingsViewModel::chooseSpeed(int index) {
    if (index < 0 || index >= ttsSpeeds().size())
        return;
    m_speed = ttsSpeeds().at(index);
    storeTtsSpeed(m_preferences, m_speed);
    Q_EMIT changed();
}

void TtsSettingsViewModel::chooseLanguage(int index) {
    if (index < 0 || index >= m_languages.size())
        return;
    const QString code = m_languages.at(index);
    bool keep = false;
    // The storage form includes the locale, so "Anna|de-DE" is kept when "de" is chosen again and
    // dropped when "en" is chosen.
    for (const QVariant& voice : ttsVoicesForLanguage(m_voices, code))
        keep = keep || ttsVoiceStorage(voice.toMap()) == m_voice;
    if (!keep)
        m_voice.clear();
    m_language = code;
    storeTtsLanguage(m_preferences, code);
    // Stored along with the language so that no voice of the former language stays behind. This
    // also overwrites a stored voice that load() had only hidden.
    storeTtsVoice(m_preferences, m_voice);
    Q_EMIT changed();
}

void TtsSettingsViewModel::chooseVoice(int index) {
    const QVariantList voices = visibleVoices();
    // The voices have one row more than their number: with three voices the valid rows are 0 to 3.
    if (index < 0 || index > voices.size())
        return;
    m_voice = index == 0 ? QString() : ttsVoiceStorage(voices.at(index - 1).toMap());
    storeTtsVoice(m_preferences, m_voice);
    Q_EMIT changed();
}

void TtsSettingsViewModel::testVoice() {
    if (!m_speech)
        return;
    // The language is empty only when the device listed no voices; the interface language then
    // picks the sentence.
    const QString language = m_language.isEmpty() ? interfaceLanguage() : m_language;
    try {
        // Always the device engine, also while "cloud" is chosen: the chosen voice is applied.
        m_speech->stop();
        // Without a speech text, the chosen language and voice are applied instead of a language
        // guessed from the sentence. Engine errors during this setup are swallowed there, while an
        // exception from stop() or speak() reaches the catch below.
        applyDeviceTts(*m_speech, language, m_voice, m_speed);
        m_speech->speak(ttsTestPhrase(language, messages().ttsSample()));
    } catch (...) {
        AppLogger::error(QStringLiteral("Test voice failed"), kTag, {std::current_exception(), {}, {}, {}});
        prompter().showSnackBar(wordedNotice(userErrorWording(std::current_exception()), true));
    }
}

} // namespace qm
