/*
 * Reads and writes the read-aloud settings as strings in the preference store, turns an engine's
 * raw voice list into a clean, sorted one, and sets an engine up before it speaks. Locale text
 * passes through ttsLocaleTag(), on which the language, region and voice helpers are built, so
 * that "de_at" and "de-AT" compare equal. A voice is identified by the text "name|locale", joined
 * by ttsVoiceStorage() and taken apart by splitStored(). applyDeviceTts() brings these together:
 * it settles on a language, then sets the rate and, if one is stored, the voice.
 */
#include "presentation/view_models/settings/tts_preferences.h"

#include "core/storage/preference_store.h"
#include "presentation/view_models/settings/device_speech_engine.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qm {

namespace {

// Keys of the voice maps, both in the engine's raw list and in the normalised one.
const QString kName = QStringLiteral("name");
const QString kLocale = QStringLiteral("locale");

// Languages and their common words, in the order in which they win ties.
const QList<std::pair<QString, QStringList>>& stopWords() {
    // Some words stand under several languages, such as "que" (fr, es, pt) and "una" (it, es), so
    // moving an entry can change the language guessed for a short text.
    static const QList<std::pair<QString, QStringList>> table{
        {QStringLiteral("de"),
         {QStringLiteral("und"), QStringLiteral("der"), QStringLiteral("die"), QStringLiteral("das"),
          QStringLiteral("nicht"), QStringLiteral("ein"), QStringLiteral("ist"), QStringLiteral("ich")}},
        {QStringLiteral("en"),
         {QStringLiteral("the"), QStringLiteral("and"), QStringLiteral("of"), QStringLiteral("to"),
          QStringLiteral("in"), QStringLiteral("is"), QStringLiteral("that")}},
        {QStringLiteral("fr"),
         {QStringLiteral("les"), QStringLiteral("des"), QStringLiteral("une"), QStringLiteral("est"),
          QStringLiteral("pas"), QStringLiteral("dans"), QStringLiteral("que")}},
        {QStringLiteral("it"),
         {QStringLiteral("che"), QStringLiteral("non"), QStringLiteral("per"), QStringLiteral("una"),
          QStringLiteral("del"), QStringLiteral("della")}},
        {QStringLiteral("es"),
         {QStringLiteral("que"), QStringLiteral("los"), QStringLiteral("las"), QStringLiteral("por"),
          QStringLiteral("una"), QStringLiteral("del")}},
        {QStringLiteral("pt"),
         {QStringLiteral("que"), QStringLiteral("não"), QStringLiteral("uma"), QStringLiteral("para"),
          QStringLiteral("com"), QStringLiteral("dos")}},
        {QStringLiteral("nl"),
         {QStringLiteral("het"), QStringLiteral("een"), QStringLiteral("van"), QStringLiteral("niet"),
          QStringLiteral("dat"), QStringLiteral("voor")}},
    };
    return table;
}

// Keyed by bare lower-case codes, because ttsTestPhrase() reduces its language to one first:
// "de-AT" finds the "de" sentence.
const QHash<QString, QString>& testPhrases() {
    static const QHash<QString, QString> table{
        {QStringLiteral("de"), QStringLiteral("Vorlesen lässt Sie den Text eines gespeicherten Links hören.")},
        {QStringLiteral("en"), QStringLiteral("Read aloud lets you listen to the text of a saved link.")},
        {QStringLiteral("fr"), QStringLiteral("La lecture à voix haute lit le texte d’un lien enregistré.")},
        {QStringLiteral("it"), QStringLiteral("La lettura ad alta voce legge il testo di un link salvato.")},
        {QStringLiteral("es"), QStringLiteral("La lectura en voz alta lee el texto de un enlace guardado.")},
        {QStringLiteral("pt"), QStringLiteral("A leitura em voz alta lê o texto de um link guardado.")},
        {QStringLiteral("nl"), QStringLiteral("Voorlezen laat je de tekst van een opgeslagen link horen.")},
    };
    return table;
}

// A voice stored as "name|locale": its two parts, or none when it does not split in exactly two.
std::optional<std::pair<QString, QString>> splitStored(const QString& voice) {
    const QStringList parts = voice.split(QLatin1Char('|'));
    // split() keeps empty parts: "Anna|" passes with an empty locale, while "Anna" (one part),
    // "a|b|c" (three) and an empty string (one empty part) are refused. Callers check the parts
    // for emptiness themselves.
    if (parts.size() != 2)
        return std::nullopt;
    return std::make_pair(parts.at(0), parts.at(1));
}

// Engine failures never stop read-aloud.
template <typename Call> void quietly(Call&& call) {
    // applyDeviceTts() wraps its engine calls one by one, so a step that throws is skipped and the
    // steps after it still run.
    try {
        call();
    } catch (...) {
    }
}

} // namespace

const QList<double>& ttsSpeeds() {
    // Keep this ascending and not empty: nearestTtsSpeed() starts from the first entry and settles
    // ties by the order, and the settings view model uses positions in this list as its speed
    // indexes.
    static const QList<double> speeds{0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
    return speeds;
}

TtsPreferences readTtsPreferences(const PreferenceStore& preferences) {
    TtsPreferences p;
    p.engine = preferences.getString(TtsPreferences::kEngineKey).value_or(QStringLiteral("device"));
    p.language = preferences.getString(TtsPreferences::kLanguageKey).value_or(QString());
    double speed = 1.0;
    if (const std::optional<QString> stored = preferences.getString(TtsPreferences::kSpeedKey)) {
        bool ok = false;
        const double value = stored->toDouble(&ok);
        // A missing speed stays 1.0, but stored text that is not a number becomes NaN and ends at
        // the slowest step, 0.5. A number between the steps is moved to one: "1.3" becomes 1.25.
        speed = ok ? value : std::nan("");
    }
    p.speed = nearestTtsSpeed(speed);
    p.voice = preferences.getString(TtsPreferences::kVoiceKey).value_or(QString());
    return p;
}

QCoro::Task<TtsPreferences> loadTtsPreferences(const PreferenceStore& preferences) {
    // Nothing is awaited here, so the store is read during the call itself and the reference is
    // not needed once the task has been returned.
    co_return readTtsPreferences(preferences);
}

void storeTtsEngine(PreferenceStore& preferences, const QString& engine) {
    preferences.setString(TtsPreferences::kEngineKey, engine);
}
void storeTtsLanguage(PreferenceStore& preferences, const QString& language) {
    preferences.setString(TtsPreferences::kLanguageKey, language);
}
void storeTtsSpeed(PreferenceStore& preferences, double speed) {
    preferences.setString(TtsPreferences::kSpeedKey, QString::number(speed));
}
void storeTtsVoice(PreferenceStore& preferences, const QString& voice) {
    preferences.setString(TtsPreferences::kVoiceKey, voice);
}

double nearestTtsSpeed(double value) {
    // For 1.125 the steps 1.0 and 1.25 are both 0.125 away; 1.0 is met first and stays. Values
    // beyond the ends land on the nearest end: 0.1 gives 0.5 and 3.0 gives 2.0.
    double best = ttsSpeeds().first();
    for (const double step : ttsSpeeds()) {
        // Only strictly closer steps replace the best one; NaN compares false and keeps the slowest.
        if (std::abs(step - value) < std::abs(best - value))
            best = step;
    }
    return best;
}

QString ttsLocaleTag(const QString& text) {
    QStringList parts = text.trimmed().replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
    // Without this, "de__AT" would have an empty second part and lose its region.
    parts.removeAll(QString());
    if (parts.isEmpty())
        return QString();
    if (parts.size() == 1)
        return parts.first().toLower();
    return parts.at(0).toLower() + QLatin1Char('-') + parts.at(1).toUpper();
}

QString ttsPrimaryLanguage(const QString& text) {
    const QString tag = ttsLocaleTag(text);
    return tag.section(QLatin1Char('-'), 0, 0);
}

QString ttsRegion(const QString& locale) {
    const QStringList parts = ttsLocaleTag(locale).split(QLatin1Char('-'));
    if (parts.size() >= 2 && !parts.at(1).isEmpty())
        return parts.at(1);
    // Splitting an empty tag still gives one empty part, so first() has something to return and
    // the region is then empty.
    return parts.first().toUpper();
}

QStringList ttsLanguageCodes(const QVariantList& voices) {
    QStringList codes;
    for (const QVariant& voice : voices) {
        const QString code = ttsPrimaryLanguage(voice.toMap().value(kLocale).toString());
        if (!code.isEmpty() && !codes.contains(code))
            codes.append(code);
    }
    // Sorted so that the order of the languages, and the view model's fallback to the first one,
    // do not depend on the order in which the engine lists its voices.
    std::sort(codes.begin(), codes.end());
    return codes;
}

QVariantList ttsVoicesForLanguage(const QVariantList& voices, const QString& code) {
    // The code is only lower-cased, so it must be a bare language: "de-AT" would match nothing,
    // because the voices are compared by their primary language alone.
    const QString wanted = code.toLower();
    QVariantList out;
    for (const QVariant& voice : voices) {
        if (ttsPrimaryLanguage(voice.toMap().value(kLocale).toString()) == wanted)
            out.append(voice);
    }
    return out;
}

QVariantList ttsNormalizeVoices(const QVariantList& raw) {
    QList<QVariantMap> kept;
    QSet<QString> seen;
    for (const QVariant& element : raw) {
        if (element.metaType().id() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = element.toMap();
        const QString name = map.value(kName).toString().trimmed();
        const QString locale = ttsLocaleTag(map.value(kLocale).toString());
        if (name.isEmpty() || locale.isEmpty())
            continue;
        // Rebuilt from the cleaned values, with other entries of the engine's map dropped. "Anna"
        // in "de_DE" and " Anna" in "de-DE" both become "Anna|de-DE", so the second counts as a
        // duplicate.
        const QVariantMap voice{{kName, name}, {kLocale, locale}};
        const QString storage = ttsVoiceStorage(voice);
        if (seen.contains(storage))
            continue;
        seen.insert(storage);
        kept.append(voice);
    }
    // Names compare by character code, so upper case comes before lower case. Voices with the same
    // name and region, such as "en-US" and "es-US", tie and keep the engine's order because the
    // sort is stable.
    std::stable_sort(kept.begin(), kept.end(), [](const QVariantMap& a, const QVariantMap& b) {
        const int byName = QString::compare(a.value(kName).toString(), b.value(kName).toString());
        if (byName != 0)
            return byName < 0;
        return ttsRegion(a.value(kLocale).toString()) < ttsRegion(b.value(kLocale).toString());
    });
    QVariantList out;
    for (const QVariantMap& voice : kept)
        out.append(voice);
    return out;
}

QVariantList loadDeviceTtsVoices(DeviceSpeechEngine& engine) {
    try {
        return ttsNormalizeVoices(engine.voices());
    } catch (...) {
        return {};
    }
}

QString ttsVoiceStorage(const QVariantMap& voice) {
    // This text is what gets stored and also how duplicates and the selected voice are recognised,
    // so a change of its form would leave voices already stored without a match.
    return voice.value(kName).toString() + QLatin1Char('|') + voice.value(kLocale).toString();
}

double ttsDeviceRate(double speed) {
    // The speed steps give 0.25 (for 0.5) up to 1.0 (for 2.0), so the limits only take effect for
    // speeds outside the steps.
    return std::clamp(0.5 * speed, 0.15, 1.0);
}

void applyDeviceTts(DeviceSpeechEngine& engine, const QString& language, const QString& storedVoice,
                    double speed, const std::optional<QString>& speechText) {
    quietly([&] { engine.setupAudio(); });
    const QVariantList voices = loadDeviceTtsVoices(engine);
    const QString voice = storedVoice.trimmed();
    if (speechText && !speechText->trimmed().isEmpty()) {
        // The locale is a bare code here, such as "fr"; the voice list plays no part in it.
        const QString lang = speechLanguageOf(*speechText, language);
        if (!lang.isEmpty())
            quietly([&] { engine.setLanguage(lang); });
        quietly([&] { engine.setSpeechRate(ttsDeviceRate(speed)); });
        return;
    }
    QString locale;
    // The stored voice's own locale comes first, so "Anna|de_AT" gives "de-AT". Otherwise the
    // first listed voice of the language decides, perhaps "de-DE" for "de", and without such a
    // voice the bare "de" is used.
    if (const auto parts = splitStored(voice))
        locale = ttsLocaleTag(parts->second);
    if (locale.isEmpty()) {
        const QString primary = ttsPrimaryLanguage(language);
        const QVariantList ofLanguage = ttsVoicesForLanguage(voices, primary);
        locale = !ofLanguage.isEmpty() ? ofLanguage.first().toMap().value(kLocale).toString() : primary;
    }
    if (locale.isEmpty())
        locale = ttsLocaleTag(language);
    if (!locale.isEmpty())
        quietly([&] { engine.setLanguage(locale); });
    quietly([&] { engine.setSpeechRate(ttsDeviceRate(speed)); });
    // The parts go to the engine as they were stored. An empty voice, meaning the system default,
    // does not split in two, so setVoice() is left out.
    if (const auto parts = splitStored(voice); parts && !parts->first.isEmpty() && !parts->second.isEmpty())
        quietly([&] { engine.setVoice(parts->first, parts->second); });
}

QString speechLanguageOf(const QString& text, const QString& fallback) {
    QString fallbackLanguage = ttsPrimaryLanguage(fallback);
    if (fallbackLanguage.isEmpty())
        fallbackLanguage = QStringLiteral("en");
    // Only lower-case letters are listed, so the text has to be lower-cased before the split. The
    // accented ones keep words such as "não" in one piece.
    static const QRegularExpression separators(
        QStringLiteral("[^a-zäöüßàâçéèêëïîôùûüÿœæãõáíóúñ]+"));
    QStringList pieces = text.toLower().split(separators);
    // Text that begins or ends with punctuation leaves empty pieces. They go together with single
    // letters, as no listed word has fewer than two.
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](const QString& p) { return p.size() < 2; }),
                 pieces.end());
    QString best;
    int bestCount = 0;
    for (const auto& [code, words] : stopWords()) {
        int count = 0;
        for (const QString& piece : pieces)
            count += words.contains(piece) ? 1 : 0;
        // Strictly more hits are needed to take the lead, which gives ties to the earlier
        // language. "que una" scores fr 1, it 1, es 2 and pt 1, so es wins; "que" alone goes to
        // fr.
        if (count > bestCount) {
            bestCount = count;
            best = code;
        }
    }
    return bestCount > 0 ? best : fallbackLanguage;
}

QString ttsTestPhrase(const QString& language, const QString& fallback) {
    return testPhrases().value(ttsPrimaryLanguage(language), fallback);
}

} // namespace qm
