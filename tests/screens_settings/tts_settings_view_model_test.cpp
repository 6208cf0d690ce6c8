/*
 * Drives the text-to-speech settings view model through its index-based choices and checks what it
 * shows, what it stores and what it sends to the speech engine. The fixture keeps the preferences,
 * the prompter, the call list and the sign-in flag, and builds each view model over them, so two
 * view models made in one test share that state. Preferences a view model should start from are
 * stored before make() is called.
 */
#include "account_settings/settings_fakes.h"
#include "core/storage/preference_store.h"
#include "fakes/scripted_prompter.h"
#include "presentation/view_models/settings/device_speech_engine.h"
#include "presentation/view_models/settings/tts_preferences.h"
#include "presentation/view_models/settings/tts_settings_view_model.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qm;

namespace {

// Records the engine calls into a list the test keeps (the view model owns the engine).
class SharedRecordingEngine final : public DeviceSpeechEngine {
public:
    SharedRecordingEngine(QVariantList offered, QStringList* calls, bool failSpeak = false)
        : m_offered(std::move(offered)), m_calls(calls), m_failSpeak(failSpeak) {}
    QVariantList voices() override { return m_offered; }
    // Left empty on purpose for the expected lists here: audio setup leaves no entry, so they
    // start with the stop or language call.
    void setupAudio() override {}
    void setLanguage(const QString& tag) override { m_calls->append(QStringLiteral("language ") + tag); }
    void setSpeechRate(double rate) override { m_calls->append(QStringLiteral("rate ") + QString::number(rate)); }
    void setVoice(const QString& name, const QString& tag) override {
        m_calls->append(QStringLiteral("voice ") + name + QLatin1Char('|') + tag);
    }
    void speak(const QString& text) override {
        // Thrown before the append, so a failed speak leaves no "speak" entry in the list.
        if (m_failSpeak)
            throw std::runtime_error("audio device busy");
        m_calls->append(QStringLiteral("speak ") + text);
    }
    void stop() override { m_calls->append(QStringLiteral("stop")); }

private:
    QVariantList m_offered;
    // Not owned: it points at the fixture's list, which must outlive the engine. View models are
    // locals of the test body, so they are gone before the fixture is destroyed.
    QStringList* m_calls;
    bool m_failSpeak;
};

QVariantMap voice(const QString& name, const QString& locale) {
    return {{QStringLiteral("name"), name}, {QStringLiteral("locale"), locale}};
}

class TtsSettingsViewModelTest : public ::testing::Test {
protected:
    // Hands the engine over to the view model; after that a test can see it only through the
    // shared call list. The sign-in callback captures the fixture and reads signedIn when it is
    // called, so a test can flip the flag on a view model that already exists.
    std::unique_ptr<TtsSettingsViewModel> make(QVariantList offered, bool failSpeak = false) {
        return std::make_unique<TtsSettingsViewModel>(
            prompter, platform, prefs, std::make_unique<SharedRecordingEngine>(std::move(offered), &calls, failSpeak),
            [this] { return signedIn; });
    }

    // Two German voices and one English one, so the language list is "de", "en": index 0 is German
    // and index 1 English in the cases below.
    const QVariantList offered{voice(QStringLiteral("Anna"), QStringLiteral("de-DE")),
                               voice(QStringLiteral("Bert"), QStringLiteral("de-AT")),
                               voice(QStringLiteral("Zoe"), QStringLiteral("en-US"))};
    qmtest::TempPreferences prefs;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    QStringList calls;
    bool signedIn = false;
};

} // namespace

TEST_F(TtsSettingsViewModelTest, TheVoiceListFollowsTheChosenLanguage) {
    auto vm = make(offered);
    // Nothing stored: the interface language (English) is offered, so it is chosen.
    EXPECT_EQ(vm->languageCodes(), (QStringList{QStringLiteral("de"), QStringLiteral("en")}));
    EXPECT_EQ(vm->languageLabels(), (QStringList{QStringLiteral("Deutsch"), QStringLiteral("English")}));
    EXPECT_EQ(vm->language(), QStringLiteral("en"));
    EXPECT_EQ(vm->voiceLabels(), (QStringList{QStringLiteral("System default"), QStringLiteral("Zoe · US")}));

    // Index 0 is "de", so the list changes from Zoe to Anna and Bert. "System default" stays at
    // index 0 and shifts the voices by one, which makes chooseVoice(2) pick Bert.
    vm->chooseLanguage(0);
    EXPECT_EQ(vm->voiceLabels(), (QStringList{QStringLiteral("System default"), QStringLiteral("Anna · DE"),
                                              QStringLiteral("Bert · AT")}));
    vm->chooseVoice(2);
    EXPECT_EQ(prefs.getString(TtsPreferences::kVoiceKey), QStringLiteral("Bert|de-AT"));
    EXPECT_EQ(vm->voiceIndex(), 2);

    // Another language drops the voice and stores the empty one.
    vm->chooseLanguage(1);
    EXPECT_EQ(prefs.getString(TtsPreferences::kLanguageKey), QStringLiteral("en"));
    // An empty stored voice stands for "System default", hence voice index 0. Keeping "Bert|de-AT"
    // would leave a German voice stored under English.
    EXPECT_EQ(prefs.getString(TtsPreferences::kVoiceKey), QString());
    EXPECT_EQ(vm->voiceIndex(), 0);
}

TEST_F(TtsSettingsViewModelTest, AStoredLanguageTheDeviceLacksFallsBackToTheInterfaceLanguage) {
    // Neither the language nor the voice exists among the offered ones, so both must be replaced
    // in what the view model shows: "en" for the language and an empty voice.
    storeTtsLanguage(prefs, QStringLiteral("fr"));
    storeTtsVoice(prefs, QStringLiteral("Amelie|fr-FR"));
    auto vm = make(offered);
    EXPECT_EQ(vm->language(), QStringLiteral("en"));
    EXPECT_EQ(vm->voice(), QString());
    // Shown, not written back.
    EXPECT_EQ(prefs.getString(TtsPreferences::kLanguageKey), QStringLiteral("fr"));

    // Without any voices: the language box is disabled and shows the placeholder.
    auto none = make({});
    EXPECT_FALSE(none->languageEnabled());
    EXPECT_EQ(none->languageIndex(), -1);
    EXPECT_EQ(none->languagePlaceholder(), QStringLiteral("System (device)"));
    EXPECT_EQ(none->voiceLabels(), (QStringList{QStringLiteral("System default")}));
}

TEST_F(TtsSettingsViewModelTest, SpeedStepsAreTheSevenStepsAndStoreTheirValue) {
    auto vm = make(offered);
    EXPECT_EQ(vm->speedLabels(),
              (QStringList{QStringLiteral("0.5×"), QStringLiteral("0.75×"), QStringLiteral("1.0×"),
                           QStringLiteral("1.25×"), QStringLiteral("1.5×"), QStringLiteral("1.75×"),
                           QStringLiteral("2.0×")}));
    // Nothing is stored yet, so the default speed of 1.0 is selected, the third label.
    EXPECT_EQ(vm->speedIndex(), 2);
    vm->chooseSpeed(6);
    EXPECT_EQ(readTtsPreferences(prefs).speed, 2.0);
    // Seven labels give the indexes 0 to 6, so 7 is the first one past the end; the earlier choice
    // has to survive it.
    vm->chooseSpeed(7); // out of range: ignored
    EXPECT_EQ(vm->speedIndex(), 6);
}

TEST_F(TtsSettingsViewModelTest, CloudVoicesNeedASignedInUser) {
    auto vm = make(offered);
    vm->chooseEngine(QStringLiteral("cloud"));
    EXPECT_EQ(vm->engine(), QStringLiteral("device"));
    // Checks that the key is absent, not merely that it reads as "device": a refused choice must
    // write nothing at all.
    EXPECT_FALSE(prefs.containsKey(TtsPreferences::kEngineKey));
    EXPECT_EQ(prompter.snackBarTexts(), (QStringList{QStringLiteral("Sign in to use cloud voices.")}));

    // The same view model accepts the choice now, so sign-in has to be asked for at each choice
    // and not remembered from construction.
    signedIn = true;
    vm->chooseEngine(QStringLiteral("cloud"));
    EXPECT_EQ(vm->engine(), QStringLiteral("cloud"));
    EXPECT_EQ(prefs.getString(TtsPreferences::kEngineKey), QStringLiteral("cloud"));
}

TEST_F(TtsSettingsViewModelTest, TheTestSpeaksWithTheChosenDeviceVoiceAndReportsAFailure) {
    storeTtsLanguage(prefs, QStringLiteral("de"));
    storeTtsVoice(prefs, QStringLiteral("Anna|de-DE"));
    auto vm = make(offered);
    // The list is compared right after this call without waiting, so the engine calls must be
    // finished when it returns. "stop" comes first, ahead of the new settings and the phrase. The
    // locale de-DE comes from the stored voice, not from the stored "de", and the unset speed of
    // 1.0 gives the rate 0.5.
    vm->testVoice();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("stop"), QStringLiteral("language de-DE"), QStringLiteral("rate 0.5"),
                                  QStringLiteral("voice Anna|de-DE"),
                                  QStringLiteral("speak Vorlesen lässt Sie den Text eines gespeicherten Links hören.")}));

    auto failing = make(offered, true);
    failing->testVoice();
    // The prompter is shared with the first view model, so a count of one also shows that the
    // successful test raised no message. ASSERT ends the test on a mismatch, before first() could
    // be called on an empty list.
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_FALSE(prompter.snackBars.first().text.isEmpty());
    EXPECT_FALSE(prompter.snackBars.first().text.contains(QStringLiteral("Exception"))) << prompter.snackBars.first().text.toStdString();
}
