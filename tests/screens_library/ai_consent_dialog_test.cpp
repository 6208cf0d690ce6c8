// The consent asked before any processing the user starts: what each stored answer gives, what the dialog
// stores, and that several callers waiting at once share one dialog.
#include "core/storage/preference_store.h"
#include "fakes/scripted_prompter.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/helpers/ai_consent_dialog.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <QCoroSignal>

#include <gtest/gtest.h>

#include <memory>

namespace {

using qm::AiConsentRefusal;
using qm::AiConsentStatus;

// Runs the consent helpers against a real preference store and notifier, with a prompter that
// stands in for the user. A test seeds the stored answer, builds the notifier, calls the helper,
// and then compares its result with the dialogs and snack bars the prompter recorded and with the
// text left in the store. The scripted prompter answers from a queue filled beforehand, while
// HeldPrompter suspends its caller until a signal, which lets several callers wait at once. Tests
// that loop over cases call SetUp again for an empty store and then make for a notifier on it.
const qm::AppLocalizations& texts() {
    return qm::L10n::instance().current();
}

// A prompter whose consent dialog stays open until the test answers it.
class HeldPrompter final : public QObject, public qm::Prompter {
    Q_OBJECT
public:
    QList<qm::ConfirmRequest> confirms;
    QStringList snackBars;

    QCoro::Task<bool> confirm(qm::ConfirmRequest request) override {
        // Recorded before the coroutine suspends, so a test can see that the dialog is open while
        // its answer is still due.
        confirms.append(std::move(request));
        // The await resumes with the signal's bool argument. An emission before this point would
        // be lost, so a test has to see the request in confirms before it emits answered.
        co_return co_await qCoro(this, &HeldPrompter::answered);
    }
    void showSnackBar(qm::SnackBarMessage message) override { snackBars.append(message.text); }
    void showContextMenu(QList<qm::AdaptiveMenuItem>, QPointF) override {}
    QCoro::Task<std::optional<int>> chooseInSheet(qm::SheetRequest) override {
        co_return std::nullopt;
    }
Q_SIGNALS:
    void answered(bool accepted);
};

class AiConsentDialogTest : public ::testing::Test {
protected:
    // GoogleTest calls this once before the test body, and the looping tests call it again for
    // each case. After such a repeat, make has to run before consent is used, because consent is
    // still the notifier built on the replaced store.
    void SetUp() override {
        // A new file for every case of a table.
        static int files = 0;
        // The static counter outlives the fixture, so no two calls in one run share a file name;
        // otherwise a case could find the answer stored by the one before it.
        prefs = std::make_unique<qm::SettingsPreferenceStore>(qmtest::tempRoot() +
                                                              QStringLiteral("/p%1.ini").arg(++files));
    }
    // No value leaves the key absent, which is a different start from a stored "not_asked", though
    // both lead to the dialog. The key is written before the notifier is built, so the notifier
    // finds it there from the start.
    void make(std::optional<QString> stored) {
        if (stored)
            prefs->setString(qm::AiConsentNotifier::kPrefsKey, *stored);
        consent = std::make_unique<qm::AiConsentNotifier>(*prefs);
    }
    // Reads the store directly instead of asking the notifier, so a test sees what was really
    // written.
    std::optional<QString> storedStatus() const { return prefs->getString(qm::AiConsentNotifier::kPrefsKey); }

    // Declared before consent so that it is destroyed after it: the notifier is built on this
    // store.
    std::unique_ptr<qm::SettingsPreferenceStore> prefs;
    std::unique_ptr<qm::AiConsentNotifier> consent;
};

TEST_F(AiConsentDialogTest, EnsureAnswersFromTheStoredStatusAndAsksOnlyWhenNotAsked) {
    const struct {
        const char* name;
        std::optional<QString> stored;
        std::optional<bool> answer; // scripted confirm answer; none: the dialog is closed without a button
        // Matters for an answer that was already denied: explain adds the snack bar, quiet does
        // not. Declining the dialog just now shows none even with explain, as the "not asked,
        // declined" row has it.
        AiConsentRefusal refusal;
        bool result;
        int dialogs;
        int snacks;
        QString storedAfter;
    } cases[] = {
        {"granted", QStringLiteral("granted"), std::nullopt, AiConsentRefusal::quiet, true, 0, 0, "granted"},
        {"denied, quiet", QStringLiteral("denied"), true, AiConsentRefusal::quiet, false, 0, 0, "denied"},
        {"denied, explained", QStringLiteral("denied"), true, AiConsentRefusal::explain, false, 0, 1, "denied"},
        {"not asked, accepted", std::nullopt, true, AiConsentRefusal::quiet, true, 1, 0, "granted"},
        {"not asked, declined", QStringLiteral("not_asked"), false, AiConsentRefusal::explain, false, 1, 0,
         "denied"},
        {"not asked, dismissed", std::nullopt, std::nullopt, AiConsentRefusal::quiet, false, 1, 0, "denied"},
        {"unreadable counts as not asked", QStringLiteral("maybe"), true, AiConsentRefusal::quiet, true, 1, 0,
         "granted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        make(c.stored);
        qmtest::ScriptedPrompter prompter;
        // Without a scripted answer the queue stays empty, and the confirm then counts as a dialog
        // closed without a button, which is stored as "denied".
        if (c.answer)
            prompter.confirmAnswers.push_back(*c.answer);
        const bool result = qmtest::runTask(qm::ensureAiConsent(prompter, *consent, false, c.refusal));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(prompter.confirms.size(), c.dialogs);
        EXPECT_EQ(prompter.snackBars.size(), c.snacks);
        // The size check above does not stop the test when it fails, and first() on an empty list
        // is not allowed; the guard covers the rows that expect no snack bar.
        if (c.snacks > 0)
            EXPECT_EQ(prompter.snackBars.first().text, texts().aiConsentDeniedSnackbar());
        EXPECT_EQ(storedStatus(), c.storedAfter);
        EXPECT_EQ(consent->isGranted(), c.storedAfter == QStringLiteral("granted"));
    }
}

TEST_F(AiConsentDialogTest, TheDialogNamesItsButtonsAndSaysWhetherPrivateItemsAreSent) {
    make(std::nullopt);
    qmtest::ScriptedPrompter prompter;
    qmtest::runTask(qm::ensureAiConsent(prompter, *consent, /*privateItemsSent=*/false));
    // The first call had no scripted answer and so stored a denial. The key is removed and the
    // notifier rebuilt, or the second call would return false without a dialog and there would be
    // one request to compare instead of two.
    prefs->remove(qm::AiConsentNotifier::kPrefsKey);
    consent = std::make_unique<qm::AiConsentNotifier>(*prefs);
    qmtest::runTask(qm::ensureAiConsent(prompter, *consent, /*privateItemsSent=*/true));
    ASSERT_EQ(prompter.confirms.size(), 2);
    for (const qm::ConfirmRequest& request : prompter.confirms) {
        EXPECT_EQ(request.title, texts().aiConsentDialogTitle());
        EXPECT_EQ(request.confirmLabel, texts().aiConsentDialogAccept());
        EXPECT_EQ(request.cancelLabel, texts().aiConsentDialogDecline());
        EXPECT_FALSE(request.destructive);
        // Closing without a button is stored as a denial, so a stray click beside the dialog must
        // not close it.
        EXPECT_FALSE(request.dismissOnOutsideClick);
    }
    EXPECT_EQ(prompter.confirms[0].message, texts().aiConsentDialogContent());
    EXPECT_EQ(prompter.confirms[1].message, texts().aiConsentDialogContentPrivateSent());
    // Comparing each message with its catalog text would still pass if both catalog texts were the
    // same; this rules that out.
    EXPECT_NE(prompter.confirms[0].message, prompter.confirms[1].message);
}

TEST_F(AiConsentDialogTest, TheConsentTextFollowsThePrivateSettingInEveryLanguage) {
    const QStringList locales = {"de", "en", "es", "fr", "it", "ms", "pt", "th", "vi", "zh", "zh_HK"};
    for (const QString& name : locales) {
        SCOPED_TRACE(name.toStdString());
        // A separate L10n for each locale leaves the shared instance, which texts() reads, in its
        // own language.
        qm::L10n l10n{QLocale(name)};
        const qm::AppLocalizations& catalog = l10n.current();
        EXPECT_FALSE(catalog.aiConsentDialogContentPrivateSent().isEmpty());
        EXPECT_NE(catalog.aiConsentDialogContentPrivateSent(), catalog.aiConsentDialogContent());
        EXPECT_FALSE(catalog.aiConsentDeniedSnackbar().isEmpty());
    }
}

TEST_F(AiConsentDialogTest, SeveralSavesWaitingTogetherShareOneDialog) {
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "declined");
        SetUp();
        make(std::nullopt);
        HeldPrompter prompter;
        // Three empty optionals: no value means that the caller is still waiting, which is not the
        // same as an answer of false.
        QList<std::optional<bool>> results(3);
        // The lambda holds its captures by reference and each suspended coroutine goes on using
        // them, so the lambda, the prompter and the results have to live until all three callers
        // have finished. The wait after the signal sees to that.
        auto ask = [&](int i) -> QCoro::Task<void> {
            results[i] = co_await qm::ensureAiConsent(prompter, *consent, false);
        };
        for (int i = 0; i < 3; ++i)
            ask(i);
        // QCoro tasks start at the call and run on when the returned task is dropped, so all three
        // callers are under way here, with one dialog between them.
        ASSERT_TRUE(qmtest::waitFor([&] { return prompter.confirms.size() == 1; }));
        for (const auto& result : results)
            EXPECT_FALSE(result.has_value());
        // One emission has to release all three callers.
        Q_EMIT prompter.answered(accept);
        ASSERT_TRUE(qmtest::waitFor([&] {
            return std::all_of(results.begin(), results.end(), [](const auto& r) { return r.has_value(); });
        }));
        for (const auto& result : results)
            EXPECT_EQ(*result, accept);
        // Still one: the callers that waited did not open a dialog of their own after the first
        // was answered.
        EXPECT_EQ(prompter.confirms.size(), 1);
        EXPECT_EQ(storedStatus(), accept ? QStringLiteral("granted") : QStringLiteral("denied"));
        // The answer stands: the next save asks nothing.
        EXPECT_EQ(qmtest::runTask(qm::ensureAiConsent(prompter, *consent, false)), accept);
        EXPECT_EQ(prompter.confirms.size(), 1);
    }
}

TEST_F(AiConsentDialogTest, TheSettingsSwitchAsksAgainAfterADenial) {
    make(QStringLiteral("denied"));
    qmtest::ScriptedPrompter prompter;
    // A single answer for two dialogs: the first call uses it up, and the second finds the queue
    // empty, which counts as declining.
    prompter.confirmAnswers = {true};
    // Unlike ensureAiConsent, this asks whatever is stored; with "denied" in the store the other
    // would return false at once.
    EXPECT_TRUE(qmtest::runTask(qm::showAiConsentDialog(prompter, *consent, false)));
    EXPECT_EQ(prompter.confirms.size(), 1);
    EXPECT_EQ(storedStatus(), QStringLiteral("granted"));
    // And declining there takes the consent back.
    EXPECT_FALSE(qmtest::runTask(qm::showAiConsentDialog(prompter, *consent, false)));
    EXPECT_EQ(storedStatus(), QStringLiteral("denied"));
}

} // namespace

#include "ai_consent_dialog_test.moc"
