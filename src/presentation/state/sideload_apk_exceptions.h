#pragma once

#include "core/errors/app_exception.h"

namespace qm {

// A downloaded package that may not be installed (not a package, not the published one, no permission
// declared); its text is "SideloadApkInvalidException: <message>".
class SideloadApkInvalidException : public AppException {
public:
    using AppException::AppException;
    QString typeName() const override { return QStringLiteral("SideloadApkInvalidException"); }
};

// The user has to allow installs from this application first; the banner asks for it.
class SideloadNeedsPermissionException : public AppException {
public:
    SideloadNeedsPermissionException() : AppException(QString()) {}
    QString typeName() const override { return QStringLiteral("SideloadNeedsPermissionException"); }
};

} // namespace qm
