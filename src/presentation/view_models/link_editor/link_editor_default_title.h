#pragma once

#include <QDateTime>
#include <QString>

namespace qm {

// The title a capture gets when the user leaves the title empty: "Link-" (or "File-") and the local time
// written as DD-MM-YYYY-HHmmss.
QString defaultCaptureTitle(const QDateTime& time, bool isFile);

} // namespace qm
