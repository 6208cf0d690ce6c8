#pragma once

#include <QString>

#include <optional>

namespace qm {

// Progress of an account merge on the server. No value equality.
class AccountMergeExecuteResult {
public:
    struct Fields {
        QString status; // "merged", "failed", "expired", "cancelled"; any other word: still running
        std::optional<QString> phase;
        int done = 0;
        int total = 0;
        std::optional<QString> errorMessage;
    };

    explicit AccountMergeExecuteResult(Fields fields) : m(std::move(fields)) {}

    const QString& status() const { return m.status; }
    const std::optional<QString>& phase() const { return m.phase; }
    int done() const { return m.done; }
    int total() const { return m.total; }
    const std::optional<QString>& errorMessage() const { return m.errorMessage; }
    const Fields& fields() const { return m; }

private:
    Fields m;
};

} // namespace qm
