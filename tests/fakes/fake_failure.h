#pragma once

#include <QString>
#include <exception>
#include <map>

namespace qmtest {

// Failures armed per operation name: the next call of that operation throws the stored error once (or on
// every call when sticky).
class FakeFailures {
public:
    void failNext(const QString& operation, std::exception_ptr error, bool sticky = false) {
        m_failures[operation] = {std::move(error), sticky};
    }
    void clear(const QString& operation) { m_failures.erase(operation); }

    // Throws the armed failure of the operation, if any.
    void throwIfArmed(const QString& operation) {
        auto it = m_failures.find(operation);
        if (it == m_failures.end())
            return;
        std::exception_ptr error = it->second.error;
        if (!it->second.sticky)
            m_failures.erase(it);
        std::rethrow_exception(error);
    }

private:
    struct Armed {
        std::exception_ptr error;
        bool sticky = false;
    };
    std::map<QString, Armed> m_failures;
};

} // namespace qmtest
