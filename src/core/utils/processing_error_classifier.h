#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace qm {

// Turns a failed processing attempt into the code stored in `ai_processing_error`:
// "retry:" or "noretry:", a kind, and (except in fixed codes such as "noretry:cancelled") ":" and a detail.
// The processing queue never retries a code that starts with "noretry:".
class ProcessingErrorClassifier {
public:
    ProcessingErrorClassifier() = delete;

    // Codes that carry free text are cut to this many UTF-16 code units.
    static constexpr qsizetype kMaxCodeLength = 2000;

    // An exception raised while the processing request ran. Only a raw HttpClientException is classified
    // by its kind; anything else (also an AppException wrapping one) is "retry:unknown:" + its text form.
    static QString classifyException(const std::exception_ptr& error);

    // A processing answer that was not a success, by its state and state message.
    static QString classifyBackendResponse(const QString& state, const std::optional<QString>& stateMessage);

    // The part of a code the user sees: without the retry prefix and the kind.
    static QString userFacingDetail(const QString& code);
};

} // namespace qm
