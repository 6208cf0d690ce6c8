/*
 * Checks the free functions that read, store and clean text-to-speech preferences and push them to
 * a device speech engine. The early cases pass plain values or a temporary preference store and
 * compare results exactly. The later ones hand applyDeviceTts a fake engine that appends a line of
 * text per call, then compare the whole list, so a missing, extra or reordered engine call fails
 * the test. Voices travel as maps with a name and a locale, and are stored as one "name|locale"
 * string.
 */
#include "core/storage/preference_store.h"
#include "presentation/view_models/settings/device_speech_engine.h"
#include "presentation/view_models/settings/tts_preferences.h"

#include "account_settings/settings_fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace qm;

namespace qmtest {

// A speech engine that lists the given voices and records every call.
class RecordingSpeechEngine final : public DeviceSpeechEngine {
public:
    QVariantList offered;
    bool failVoices = false;
    bool failSpeak = false;
    QStringList calls;

    // Throwing here instead of returning an empty list lets a test tell an engine that fails apart
    // from one that has no voices.
    QVariantList voices() override {
        if (failVoices)
            throw std::runtime_error("no engine");
        return offered;
    }
    void setupAudio() override { calls.append(QStringLiteral("setup")); }
    void setLanguage(const QString& tag) override { calls.append(QStringLiteral("language ") + tag); }
    // QString::number drops trailing zeros, so a rate of 1.0 is recorded as "rate 1" and 0.5 as
    // "rate 0.5"; expected lists must use that form.
    void setSpeechRate(double rate) override { calls.append(QStringLiteral("rate ") + QString::number(rate)); }
    void setVoice(const QString& name, const QString& tag) override {
        calls.append(QStringLiteral("voice ") + name + QLatin1Char('|') + tag);
    }
    void speak(const QString& text) override {
        if (failSpeak)
            throw std::runtime_error("audio device busy");
        calls.append(QStringLiteral("speak ") + text);
    }
    void stop() override { calls.append(QStringLiteral("stop")); }
};

QVariantMap voice(const QString& name, const QString& locale) {
    return {{QStringLiteral("name"), name}, {QStringLiteral("locale"), locale}};
}

} // namespace qmtest

using qmtest::voice;

TEST(TtsPreferencesTest, StoredSpeedsSnapToTheNearestStep) {
    // The steps are multiples of 0.25, which a double holds exactly, so EXPECT_EQ is sound here.
    // 1.125, 0.625 and 0.875 lie exactly halfway between two steps and pin the tie rule: the lower
    // step wins, so 1.125 gives 1.0 and not 1.25. 3.0 and 0.1 lie outside the range and land on
    // its ends.
    const struct {
        double stored;
        double read;
    } cases[] = {{1.1, 1.0}, {1.125, 1.0}, {1.9, 2.0}, {3.0, 2.0}, {0.1, 0.5}, {0.625, 0.5}, {0.875, 0.75}};
    for (const auto& c : cases)
        EXPECT_EQ(nearestTtsSpeed(c.stored), c.read) << c.stored;
    // NaN compares false with everything, so no step is nearest to it; the lowest step is the
    // expected answer.
    EXPECT_EQ(nearestTtsSpeed(std::nan("")), 0.5);
}

TEST(TtsPreferencesTest, MissingAndBrokenPreferencesReadAsTheDefaults) {
    qmtest::TempPreferences prefs;
    TtsPreferences read = readTtsPreferences(prefs);
    EXPECT_EQ(read.engine, QStringLiteral("device"));
    EXPECT_EQ(read.language, QString());
    EXPECT_EQ(read.speed, 1.0);
    EXPECT_EQ(read.voice, QString());

    storeTtsEngine(prefs, QStringLiteral("cloud"));
    storeTtsLanguage(prefs, QStringLiteral("de"));
    // 1.1 is not a step, so the 1.0 read back below shows that snapping happens somewhere between
    // storing and reading.
    storeTtsSpeed(prefs, 1.1);
    storeTtsVoice(prefs, QStringLiteral("Anna|de-DE"));
    read = readTtsPreferences(prefs);
    EXPECT_EQ(read.engine, QStringLiteral("cloud"));
    EXPECT_EQ(read.language, QStringLiteral("de"));
    EXPECT_EQ(read.speed, 1.0);
    EXPECT_EQ(read.voice, QStringLiteral("Anna|de-DE"));
    // The keys are the ones the read-aloud bar reads.
    EXPECT_EQ(prefs.getString(QStringLiteral("article_reader_engine")), QStringLiteral("cloud"));
    EXPECT_EQ(prefs.getString(QStringLiteral("article_reader_voice")), QStringLiteral("Anna|de-DE"));

    // Written past storeTtsSpeed, to get text that is no number under the speed key. It reads as
    // 0.5, the lowest step, while a missing key reads as 1.0.
    prefs.setString(QStringLiteral("article_reader_speed"), QStringLiteral("fast"));
    EXPECT_EQ(readTtsPreferences(prefs).speed, 0.5);
}

TEST(TtsPreferencesTest, LocaleTagsAreNormalised) {
    // Covers three repairs at once: outer spaces are trimmed, the underscore becomes a hyphen and
    // the region is put in upper case.
    EXPECT_EQ(ttsLocaleTag(QStringLiteral("  en_gb ")), QStringLiteral("en-GB"));
    EXPECT_EQ(ttsLocaleTag(QStringLiteral("EN")), QStringLiteral("en"));
    EXPECT_EQ(ttsLocaleTag(QStringLiteral("-")), QString());
    // Only the first two parts survive, and the second is upper-cased whatever it is, so a script
    // subtag is treated like a region and "tw" is dropped.
    EXPECT_EQ(ttsLocaleTag(QStringLiteral("zh-hant-tw")), QStringLiteral("zh-HANT"));
    EXPECT_EQ(ttsPrimaryLanguage(QStringLiteral("pt_BR")), QStringLiteral("pt"));
    // A tag without a region falls back to its language in upper case, so "fr" gives "FR".
    EXPECT_EQ(ttsRegion(QStringLiteral("fr")), QStringLiteral("FR"));
    EXPECT_EQ(ttsRegion(QStringLiteral("de_at")), QStringLiteral("AT"));
}

TEST(TtsPreferencesTest, VoicesAreCleanedDeduplicatedAndSorted) {
    // Seven entries shrink to three: the repeated Anna, the empty name, the empty locale and the
    // entry that is no map are dropped. "de_DE" equals "de-DE" only once tags are normalised, so
    // duplicates have to be judged on the cleaned tag. Anna with de-AT stays, because name and
    // locale together identify a voice.
    const QVariantList raw{voice(QStringLiteral("Zoe"), QStringLiteral("en_US")),
                           voice(QStringLiteral("Anna"), QStringLiteral("de-DE")),
                           voice(QStringLiteral("Anna"), QStringLiteral("de-AT")),
                           voice(QStringLiteral("Anna"), QStringLiteral("de_DE")), // the same as the second
                           voice(QString(), QStringLiteral("fr-FR")),
                           voice(QStringLiteral("NoLocale"), QString()),
                           QVariant(QStringLiteral("not a map"))};
    const QVariantList voices = ttsNormalizeVoices(raw);
    ASSERT_EQ(voices.size(), 3);
    EXPECT_EQ(ttsVoiceStorage(voices.at(0).toMap()), QStringLiteral("Anna|de-AT"));
    EXPECT_EQ(ttsVoiceStorage(voices.at(1).toMap()), QStringLiteral("Anna|de-DE"));
    EXPECT_EQ(ttsVoiceStorage(voices.at(2).toMap()), QStringLiteral("Zoe|en-US"));
    // Both Anna voices share one language, so "de" is listed once.
    EXPECT_EQ(ttsLanguageCodes(voices), (QStringList{QStringLiteral("de"), QStringLiteral("en")}));
    EXPECT_EQ(ttsVoicesForLanguage(voices, QStringLiteral("DE")).size(), 2);
    EXPECT_TRUE(ttsVoicesForLanguage(voices, QStringLiteral("fr")).isEmpty());

    qmtest::RecordingSpeechEngine broken;
    broken.failVoices = true;
    // The exception from voices() must not escape; a failing engine looks like one without voices.
    EXPECT_TRUE(loadDeviceTtsVoices(broken).isEmpty());
}

TEST(TtsPreferencesTest, TheSpeechLanguageIsGuessedFromCommonWords) {
    EXPECT_EQ(speechLanguageOf(QStringLiteral("Der Hund und die Katze"), QStringLiteral("en")), QStringLiteral("de"));
    EXPECT_EQ(speechLanguageOf(QStringLiteral("que une est"), QStringLiteral("en")), QStringLiteral("fr"));
    // No known word matches, so the second argument decides, reduced to its primary language:
    // "it_IT" gives "it". When that is empty too, the result is "en".
    EXPECT_EQ(speechLanguageOf(QStringLiteral("Lorem ipsum"), QStringLiteral("it_IT")), QStringLiteral("it"));
    EXPECT_EQ(speechLanguageOf(QStringLiteral("Lorem ipsum"), QString()), QStringLiteral("en"));
    // One German and one English word: the table's order decides.
    EXPECT_EQ(speechLanguageOf(QStringLiteral("und the"), QStringLiteral("fr")), QStringLiteral("de"));
    // The phrase is looked up by primary language, so de-AT gets the German one; "th" has no
    // phrase and returns the caller's fallback.
    EXPECT_EQ(ttsTestPhrase(QStringLiteral("de-AT"), QStringLiteral("fallback")),
              QStringLiteral("Vorlesen lässt Sie den Text eines gespeicherten Links hören."));
    EXPECT_EQ(ttsTestPhrase(QStringLiteral("th"), QStringLiteral("fallback")), QStringLiteral("fallback"));
}

TEST(TtsPreferencesTest, TheDeviceRateIsHalfTheSpeedWithinItsRange) {
    EXPECT_EQ(ttsDeviceRate(2.0), 1.0);
    EXPECT_EQ(ttsDeviceRate(0.5), 0.25);
    // Half of 0.2 would be 0.1, which is below the lowest rate and is raised to 0.15.
    EXPECT_EQ(ttsDeviceRate(0.2), 0.15);
}

TEST(TtsPreferencesTest, WithSpeechTextTheStoredVoiceIsNotApplied) {
    qmtest::RecordingSpeechEngine engine;
    engine.offered = {voice(QStringLiteral("Anna"), QStringLiteral("de-DE"))};
    applyDeviceTts(engine, QStringLiteral("en"), QStringLiteral("Anna|de-DE"), 1.0,
                   QStringLiteral("Der Hund und die Katze"));
    // The text's guessed language wins over both the "en" argument and the stored voice's locale.
    // It is passed as bare "de", although an installed voice could have supplied de-DE, and no
    // voice call follows.
    EXPECT_EQ(engine.calls, (QStringList{QStringLiteral("setup"), QStringLiteral("language de"),
                                         QStringLiteral("rate 0.5")}));
}

TEST(TtsPreferencesTest, WithoutSpeechTextTheStoredVoiceAndItsLocaleAreApplied) {
    qmtest::RecordingSpeechEngine engine;
    engine.offered = {voice(QStringLiteral("Anna"), QStringLiteral("de-DE"))};
    // The spaces around the stored voice must be trimmed before it is split at the bar. Its locale
    // then replaces the "en" argument, and the voice is set last, after language and rate.
    applyDeviceTts(engine, QStringLiteral("en"), QStringLiteral(" Anna|de-DE "), 2.0);
    EXPECT_EQ(engine.calls, (QStringList{QStringLiteral("setup"), QStringLiteral("language de-DE"),
                                         QStringLiteral("rate 1"), QStringLiteral("voice Anna|de-DE")}));

    // No stored voice: the first installed voice of the language gives the locale.
    engine.calls.clear();
    // Only the locale is borrowed from Anna: the language becomes de-DE, but no voice call is
    // made, which leaves the choice of voice to the engine.
    applyDeviceTts(engine, QStringLiteral("de"), QString(), 1.0);
    EXPECT_EQ(engine.calls, (QStringList{QStringLiteral("setup"), QStringLiteral("language de-DE"),
                                         QStringLiteral("rate 0.5")}));
}
