#pragma once

#include <QString>

namespace qm {

// The key under which names of tags and categories match: trimmed and lower-cased in full (every script).
QString nameMatchKey(const QString& name);

} // namespace qm
