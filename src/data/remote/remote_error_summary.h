#pragma once

#include <QString>

#include <exception>

namespace qm {

// What a log line or crash report may carry of a remote failure: for an API error its status, its code and
// its message cut to `maxMessageChars`, never the answer body or its details; for any other error its text
// form, cut the same way.
QString remoteErrorSummary(const std::exception_ptr& error, qsizetype maxMessageChars = 200);

} // namespace qm
