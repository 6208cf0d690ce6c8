#pragma once

#include <QDateTime>
#include <QString>

namespace qm {

// The title a capture gets when the user leaves the title empty: the interface language's word for a link (or
// a file), "-" and the local time written as DD-MM-YYYY-HHmmss ("Link-05-03-2026-090407", "Datei-…").
QString defaultCaptureTitle(const QDateTime& time, bool isFile);

} // namespace qm
