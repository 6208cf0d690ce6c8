#pragma once

#include <QString>

namespace qm {

// The server's progress in dissolving a team: "done" when finished, any other status means ask again.
class WorkspaceDissolveProgress {
public:
    struct Fields {
        QString status;
        int done = 0;
        int total = 0;
    };

    explicit WorkspaceDissolveProgress(Fields fields) : m(std::move(fields)) {}

    const QString& status() const { return m.status; }
    int done() const { return m.done; }
    int total() const { return m.total; }
    const Fields& fields() const { return m; }

private:
    Fields m;
};

} // namespace qm
