/*
 * Checks how share reactions depend on the stored AI consent, both after a save and on a
 * re-process. The fixture writes a consent value to a preference file, builds the notifier on it
 * and hands that to the reactions, along with a trigger that counts and a re-process that records
 * its link ids. Signal spies count the consent requests and the notices. A test calls make()
 * first, then saves or re-processes, and then answers if a request is due.
 */
#include "core/storage/preference_store.h"
#include "domain/entities/ai_consent_status.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/share_intake_reactions.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using qm::AiConsentStatus;

// The reactions with a stored consent, a counting processing trigger and a recording Re-process.
class ShareIntakeConsentTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs = std::make_unique<qm::SettingsPreferenceStore>(qmtest::tempRoot() + QStringLiteral("/p.ini"));
    }

    // Builds a fresh set of objects over the same store. The value is written before the notifier
    // exists, so the notifier finds it whenever it reads. Passing nullopt writes nothing and does
    // not clear an older value, which is why the loops remove the key first.
    void make(std::optional<QString> storedStatus) {
        if (storedStatus)
            prefs->setString(qm::AiConsentNotifier::kPrefsKey, *storedStatus);
        consent = std::make_unique<qm::AiConsentNotifier>(*prefs);
        qm::ShareIntakeConsent wiring;
        wiring.consent = consent.get();
        // The co_return is what makes this lambda a coroutine. It never suspends, so a call is
        // counted at once.
        wiring.triggerProcessing = [this]() -> QCoro::Task<void> {
            ++triggers;
            co_return;
        };
        reactions = std::make_unique<qm::ShareIntakeReactions>(
            nullptr, nullptr,
            [this](QString linkId) -> QCoro::Task<bool> {
                reprocessed.append(linkId);
                co_return true;
            },
            wiring);
        requests =
            std::make_unique<QSignalSpy>(reactions.get(), &qm::ShareIntakeReactions::aiConsentRequested);
        snacks = std::make_unique<QSignalSpy>(reactions.get(), &qm::ShareIntakeReactions::snackRequested);
    }

    // The dialog's answer; the waiting reactions go on from the event loop.
    void answer(bool accepted) {
        reactions->answerAiConsent(accepted);
        // Several passes, because a resumed coroutine may queue more work for the loop. The checks
        // after answer() expect all of it to be done.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Doesn't run the event loop, so the checks right after it see only what happens within the
    // call.
    void saved() { reactions->onShareResult(qm::ShareSaved{QStringLiteral("A page")}); }

    // Reads the store and not the notifier, to show that an answer was really written down.
    std::optional<QString> storedStatus() const { return prefs->getString(qm::AiConsentNotifier::kPrefsKey); }

    // Members are destroyed from the last to the first: the spies go before the reactions, and
    // those before the notifier and the store they were built on.
    std::unique_ptr<qm::SettingsPreferenceStore> prefs;
    std::unique_ptr<qm::AiConsentNotifier> consent;
    std::unique_ptr<qm::ShareIntakeReactions> reactions;
    std::unique_ptr<QSignalSpy> requests;
    std::unique_ptr<QSignalSpy> snacks;
    int triggers = 0;
    QStringList reprocessed;
};

TEST_F(ShareIntakeConsentTest, SaveOffersConsentOnlyWhileUnansweredAndProcessesOnceGranted) {
    const struct {
        const char* name;
        std::optional<QString> stored;
        std::optional<bool> answer; // the dialog's answer, when one is asked for
        int requests;
        int triggers;
        AiConsentStatus after;
    } cases[] = {
        {"unset, accepted", std::nullopt, true, 1, 1, AiConsentStatus::granted},
        {"unset, declined", std::nullopt, false, 1, 0, AiConsentStatus::denied},
        {"not asked, accepted", QStringLiteral("not_asked"), true, 1, 1, AiConsentStatus::granted},
        {"unreadable value counts as not asked", QStringLiteral("maybe"), true, 1, 1,
         AiConsentStatus::granted},
        {"granted earlier", QStringLiteral("granted"), std::nullopt, 0, 0, AiConsentStatus::granted},
        {"denied earlier", QStringLiteral("denied"), std::nullopt, 0, 0, AiConsentStatus::denied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share one store. Without this, "unset, declined" would start with the granted that
        // the row before it left behind.
        prefs->remove(qm::AiConsentNotifier::kPrefsKey);
        // Has to be reset by hand, whereas the spies are new after each make() and start at zero.
        triggers = 0;
        make(c.stored);
        saved();
        EXPECT_EQ(snacks->count(), 1); // the saved notice comes first, whatever the consent
        EXPECT_EQ(requests->count(), c.requests);
        EXPECT_EQ(triggers, 0); // nothing is processed before the answer
        if (c.answer)
            answer(*c.answer);
        EXPECT_EQ(triggers, c.triggers);
        EXPECT_EQ(consent->status(), c.after);
        EXPECT_FALSE(reactions->isAiConsentPending());
    }
    // The answer is stored, so a new start does not ask again.
    EXPECT_EQ(storedStatus(), QStringLiteral("denied"));
}

// A second save while the request is still open must not ask again, and the one answer serves both
// saves.
TEST_F(ShareIntakeConsentTest, SavesWhileTheDialogIsOpenShareOneDialog) {
    make(std::nullopt);
    saved();
    saved();
    EXPECT_EQ(requests->count(), 1);
    answer(true);
    EXPECT_EQ(storedStatus(), QStringLiteral("granted"));
    // Leaves open whether the two waiting saves start processing once or twice.
    EXPECT_GE(triggers, 1);
    // A stray answer with no dialog open changes nothing.
    answer(false);
    EXPECT_EQ(consent->status(), AiConsentStatus::granted);
}

TEST_F(ShareIntakeConsentTest, ReprocessRunsOnlyWithConsent) {
    const struct {
        const char* name;
        std::optional<QString> stored;
        std::optional<bool> answer;
        bool reprocessed;
    } cases[] = {
        {"granted", QStringLiteral("granted"), std::nullopt, true},
        {"denied: silently stops", QStringLiteral("denied"), std::nullopt, false},
        {"asked, accepted", std::nullopt, true, true},
        {"asked, declined", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs->remove(qm::AiConsentNotifier::kPrefsKey);
        reprocessed.clear();
        make(c.stored);
        reactions->reprocess(QStringLiteral("link-1"));
        // Bites only in rows that have an answer to give: there nothing may have been re-processed
        // yet. Rows without one pass here and are judged below.
        EXPECT_TRUE(reprocessed.isEmpty() || !c.answer); // an asked user is not overtaken
        if (c.answer)
            answer(*c.answer);
        EXPECT_EQ(reprocessed, c.reprocessed ? QStringList{QStringLiteral("link-1")} : QStringList{});
        EXPECT_EQ(snacks->count(), c.reprocessed ? 1 : 0); // the re-process confirmation
        EXPECT_EQ(triggers, 0); // the Re-process itself asks the queue for the link
    }
}

} // namespace
