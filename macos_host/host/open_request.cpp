/*
 * Sorts program arguments into file and URL requests. Each argument is decoded, tested for a
 * scheme and, if it names a file, turned into a clean absolute path; whether that file exists is
 * not checked here.
 */
#include "host/open_request.h"

#include "host/link_file_reader.h"
#include "host/strict_text.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace qm::host {

std::optional<OpenRequest> OpenRequest::fromArgument(const QString& argument, const QString& workingDir) {
    if (argument.isEmpty())
        return std::nullopt;
    // Two scheme characters at least, so that a drive-like "c:" is not taken for a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    // A relative file name such as "notes:1" also matches and is taken for a URL.
    if (scheme.match(argument).hasMatch()) {
        if (!argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            return OpenRequest{Kind::Url, argument};
        const QUrl url(argument, QUrl::StrictMode);
        const std::optional<QString> path =
            url.isValid() ? LinkFileReader::localPath(url) : std::optional<QString>();
        // Refuses malformed file URLs and those naming another host.
        if (!path || !QDir::isAbsolutePath(*path))
            return std::nullopt;
        return OpenRequest{Kind::File, QDir::cleanPath(*path)};
    }
    if (QDir::isAbsolutePath(argument))
        return OpenRequest{Kind::File, QDir::cleanPath(argument)};
    if (workingDir.isEmpty())
        return std::nullopt;
    // With the working folder "/home/u", "docs/../a.txt" becomes "/home/u/a.txt".
    return OpenRequest{Kind::File, QDir::cleanPath(QDir(workingDir).absoluteFilePath(argument))};
}

QList<OpenRequest> OpenRequest::fromArguments(int argc, const char* const* argv, const QString& workingDir) {
    QList<OpenRequest> requests;
    // Starts at 1 to pass over the program name. A refused argument is skipped and the later ones
    // are still read.
    for (int i = 1; i < argc; ++i) {
        const std::optional<QString> argument = decodeUtf8Strictly(QByteArrayView(argv[i]));
        if (!argument)
            continue;
        if (std::optional<OpenRequest> request = fromArgument(*argument, workingDir))
            requests.append(std::move(*request));
    }
    return requests;
}

} // namespace qm::host
