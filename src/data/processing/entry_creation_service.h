#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

class ContentProcessingService;
enum class AppMode;

// Decides whether a link that was just stored goes to the backend right away: only with the user's AI
// consent and while the application is not offline. Processing and then the processing poll run in the
// background; the caller learns only whether they started (when not, it pushes the row itself).
class EntryCreationService {
public:
    using ModeReader = std::function<AppMode()>;
    using ConsentTest = std::function<bool()>;
    // The link's id and its title when processing began (none when unknown).
    using PollStep = std::function<QCoro::Task<void>(QString, std::optional<QString>)>;
    // The link's stored title; none when it cannot be read.
    using TitleReader = std::function<QCoro::Task<std::optional<QString>>(QString)>;

    // `currentMode` reads the application mode at each call; `poll` and `readTitle` may be empty.
    EntryCreationService(ModeReader currentMode, ContentProcessingService& processing,
                         ConsentTest consentGranted, PollStep poll, TitleReader readTitle = {});

    // True when background processing was started; never waits for it.
    QCoro::Task<bool> onEntryCreated(QString entryId);

private:
    // Processing, then the poll; every failure is logged here and goes no further.
    static QCoro::Task<void> processEntryAsync(ContentProcessingService* processing, PollStep poll,
                                               TitleReader readTitle, QString entryId);

    ModeReader m_currentMode;
    ContentProcessingService& m_processing;
    ConsentTest m_consentGranted;
    PollStep m_poll;
    TitleReader m_readTitle;
};

} // namespace qm
