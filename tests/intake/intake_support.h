/*
 * Helpers shared by the intake tests: a scripted share source, short builders for media records
 * and a way to run pending work. A test keeps the shared State while the listener owns the source,
 * so it can script polls, read the counters and fire the captured handlers.
 */
#pragma once

#include "links/log_capture.h"
#include "platform/share_intent/share_intent_source.h"
#include "platform/share_intent/share_processing_result.h"

#include <QCoreApplication>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

namespace intaketest {

using LogCapture = linkstest::LogCapture;

// The host's share channels as the listener sees them, driven by the test.
class FakeShareSource final : public qm::ShareIntentSource {
public:
    struct State {
        std::deque<QList<qm::SharedMediaRecord>> initial; // one answer per poll; empty when used up
        int polls = 0;
        int resets = 0;
        // Empty until listen stores the handlers, so a test must start its listener before calling
        // them.
        BatchHandler onBatch;
        ErrorHandler onError;
    };

    explicit FakeShareSource(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    QCoro::Task<QList<qm::SharedMediaRecord>> getInitialMedia() override {
        // Counts the poll even when no scripted answer is left.
        ++m_state->polls;
        if (m_state->initial.empty())
            co_return {};
        auto batch = m_state->initial.front();
        m_state->initial.pop_front();
        co_return batch;
    }
    std::unique_ptr<Subscription> listen(BatchHandler onBatch, ErrorHandler onError) override {
        m_state->onBatch = std::move(onBatch);
        m_state->onError = std::move(onError);
        // Dropping this plain subscription does not clear the handlers kept in State.
        return std::make_unique<Subscription>();
    }
    void reset() override { ++m_state->resets; }

private:
    std::shared_ptr<State> m_state;
};

inline qm::SharedMediaRecord record(qm::SharedMediaRecord::Type type, QString path,
                                    std::optional<QString> message = std::nullopt) {
    qm::SharedMediaRecord r;
    r.type = type;
    r.path = std::move(path);
    r.message = std::move(message);
    return r;
}

inline qm::SharedMediaRecord urlRecord(QString url) {
    return record(qm::SharedMediaRecord::Type::url, std::move(url));
}

// Lets every queued continuation run.
inline void settle() {
    // Several rounds, because a continuation that runs may post another one.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace intaketest
