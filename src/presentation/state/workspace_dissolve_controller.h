#pragma once

#include "presentation/state/poll_wait.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace qm {

class ActiveWorkspace;
class Clock;
class ConnectivityService;
class CurrentUser;
class WorkspaceRepository;

enum class WorkspaceDissolveStage { idle, offline, dissolving, done, failed };
// The value's name ("dissolving").
QString nameOf(WorkspaceDissolveStage stage);

struct WorkspaceDissolveState {
    WorkspaceDissolveStage stage = WorkspaceDissolveStage::idle;
    int done = 0;
    int total = 0;
    std::optional<QString> error;
};

// Dissolves one team workspace for its owner: checks connectivity afresh, sends the dissolve request and
// repeats it (at once, then after 600 ms, 1 s, 2 s, 3 s and every 5 s) until the server reports "done" or
// ten minutes have passed, which ends in `failed` with a sentence of the catalogue (the failure's own, or
// that the server did not report the end in time) that the progress dialog shows. Once dissolved,
// a user who was working in that workspace is moved to the personal workspace.
//
// A new dissolve() supersedes a running one, whose loop then ends without a request or state change; after
// dispose() (or destruction) nothing is sent and no state written.
class WorkspaceDissolveController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes kPollDeadline{10};

    WorkspaceDissolveController(QString workspaceId, WorkspaceRepository& workspaces,
                                ConnectivityService& connectivity, ActiveWorkspace& active, CurrentUser& user,
                                Clock& clock, QObject* parent = nullptr);
    ~WorkspaceDissolveController() override;

    const QString& workspaceId() const { return m_workspaceId; }
    const WorkspaceDissolveState& state() const { return m_state; }

    // True when the server reported "done"; false offline, after disposal, or when a later poll failed or
    // ran past the deadline. A failure of the first request is recorded and rethrown.
    QCoro::Task<bool> dissolve();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> pollLoop(quint64 run, qint64 start);
    QCoro::Task<void> finish(quint64 run);
    bool isCurrent(quint64 run) const { return !m_disposed && run == m_run; }
    void setState(WorkspaceDissolveState state);
    // `word` gives the failure's sentence in the interface language, again after a change of language.
    void fail(std::function<QString()> word);

    QString m_workspaceId;
    WorkspaceRepository& m_workspaces;
    ConnectivityService& m_connectivity;
    ActiveWorkspace& m_active;
    CurrentUser& m_user;
    Clock& m_clock;
    WorkspaceDissolveState m_state;
    std::function<QString()> m_failureWording;
    PollWait m_wait;
    // Bumped by every dissolve and by dispose: an older run then writes nothing more.
    quint64 m_run = 0;
    bool m_disposed = false;
};

} // namespace qm
