/*
 * Chooses the name a stored file is shown by, from its original name, its title and its stored
 * path. Stored names are told apart by their UUID shape alone; nothing is looked up on disk.
 */
#include "core/utils/attachment_name.h"

#include "core/utils/unicode_text.h"

#include <QRegularExpression>

namespace qm {

namespace {

QString lastPiece(const QString& path) {
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a separator lastIndexOf gives -1, so the whole string is kept.
    return normalised.mid(normalised.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

bool isGeneratedStoredName(const QString& storedPath) {
    static const QRegularExpression kGenerated(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}(\\.[^.]*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return kGenerated.match(lastPiece(storedPath)).hasMatch();
}

QString attachmentDisplayName(const std::optional<QString>& originalName, const QString& storedPath,
                              const QString& title) {
    if (originalName) {
        const QString name = unicodeTrimmed(*originalName);
        if (!name.isEmpty())
            return name;
    }
    const QString stored = lastPiece(storedPath);
    const QString shownTitle = unicodeTrimmed(title);
    // A generated name is still shown when the title is blank, as nothing better is left.
    if (!isGeneratedStoredName(stored) || shownTitle.isEmpty())
        return stored;
    const qsizetype dot = stored.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : stored.mid(dot).toLower();
    // A lone "." counts as no extension. The title "Report.PDF" with a stored ".pdf" stays as it
    // is, while "Report" becomes "Report.pdf".
    if (extension.size() <= 1 || shownTitle.endsWith(extension, Qt::CaseInsensitive))
        return shownTitle;
    return shownTitle + extension;
}

} // namespace qm
