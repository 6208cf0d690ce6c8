#pragma once

#include "core/errors/app_exception.h"

namespace qm {

// A links export file (or text) that cannot be read as one: its text form is
// "LinksExportCodecException: " followed by the message.
class LinksExportCodecException : public AppException {
public:
    using AppException::AppException;
    QString typeName() const override { return QStringLiteral("LinksExportCodecException"); }
};

} // namespace qm
