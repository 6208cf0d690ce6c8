#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qm::host {

// A file or URL that the system (or a second launch of the program) asks the host to open.
struct OpenRequest {
    enum class Kind { File, Url };

    Kind kind = Kind::File;
    QString value; // an absolute path, or the URL's exact text

    // Reads one program argument: "<scheme>:…" is a URL (a "file:" URL becomes its path), anything else a
    // path, made absolute against `workingDir`; a relative path without a working folder is refused.
    static std::optional<OpenRequest> fromArgument(const QString& argument, const QString& workingDir = {});
    // The program arguments after the program name. Arguments that are not UTF-8 are dropped: their text
    // could not name the same file or address again.
    static QList<OpenRequest> fromArguments(int argc, const char* const* argv, const QString& workingDir);

    bool operator==(const OpenRequest&) const = default;
};

} // namespace qm::host
