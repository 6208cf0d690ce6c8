#include "presentation/base/file_chooser.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/file_chooser_entries.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVariantMap>

#include <algorithm>

namespace qm {

namespace {

const AppLocalizations& texts() {
    return L10n::instance().current();
}

QString& lastFolder() {
    static QString folder;
    return folder;
}

QString normalised(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

FileChooser::FileChooser(QObject* parent) : QObject(parent), m_entries(new FileChooserEntries(this)) {
    connect(&L10n::instance(), &L10n::catalogChanged, this, [this] {
        Q_EMIT folderChanged();
        Q_EMIT errorChanged();
    });
}

FileChooser::~FileChooser() = default;

QStringList FileChooser::patternsOf(const QStringList& nameFilters) {
    // "Label (*.a *.b)" or the bare patterns.
    static const QRegularExpression labelled(QStringLiteral(R"(^[^(]*\(([^()]*)\)\s*$)"));
    QStringList patterns;
    for (const QString& filter : nameFilters) {
        const QRegularExpressionMatch match = labelled.match(filter);
        const QString list = match.hasMatch() ? match.captured(1) : filter;
        for (const QString& pattern : list.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!patterns.contains(pattern))
                patterns << pattern;
        }
    }
    return patterns;
}

QString FileChooser::resolveTyped(const QString& folder, const QString& typed) {
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return {};
    if (name == u"~")
        return QDir::cleanPath(QDir::homePath());
    if (name.startsWith(QStringLiteral("~/")))
        return QDir::cleanPath(QDir::homePath() + name.mid(1));
    if (QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    return QDir::cleanPath(QDir(folder).absoluteFilePath(name));
}

QString FileChooser::startFolder(bool saving) {
    const QString& last = lastFolder();
    // A folder chosen to save in that cannot be written to had its save fail: the next save starts elsewhere.
    if (!last.isEmpty() && QFileInfo(last).isDir() && (!saving || QFileInfo(last).isWritable()))
        return last;
    if (saving) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!documents.isEmpty() && QFileInfo(documents).isDir())
            return normalised(documents);
    }
    return normalised(QDir::homePath());
}

void FileChooser::rememberFolder(const QString& folder) {
    lastFolder() = folder.isEmpty() ? QString() : normalised(folder);
}

void FileChooser::setSaving(bool saving) {
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT modeChanged();
}

void FileChooser::setTitle(const QString& title) {
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT modeChanged();
}

void FileChooser::setNameFilters(const QStringList& filters) {
    if (m_nameFilters == filters)
        return;
    m_nameFilters = filters;
    m_patterns = patternsOf(filters);
    Q_EMIT modeChanged();
    if (!m_folder.isEmpty())
        reload();
}

void FileChooser::setFolder(const QString& folder) {
    // Given as a name would be typed: "~/Documents", or relative to the folder shown.
    const QString path =
        folder.isEmpty() ? QString() : resolveTyped(m_folder.isEmpty() ? QDir::homePath() : m_folder, folder);
    if (path == m_folder)
        return;
    m_folder = path;
    setError(Error::none);
    reload();
}

void FileChooser::reload() {
    m_readable = m_entries->load(m_folder, m_patterns);
    Q_EMIT folderChanged();
}

QVariantList FileChooser::crumbs() const {
    if (m_folder.isEmpty())
        return {};
    const QString home = normalised(QDir::homePath());
    const bool underHome = home != u"/" && (m_folder == home || m_folder.startsWith(home + QLatin1Char('/')));
    const QString base = underHome ? home : QStringLiteral("/");
    QVariantList crumbs;
    crumbs << QVariantMap{{QStringLiteral("label"), underHome ? QFileInfo(home).fileName() : base},
                          {QStringLiteral("path"), base},
                          {QStringLiteral("home"), underHome}};
    QString path = base;
    for (const QString& part : m_folder.mid(underHome ? home.size() : 0).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = QDir(path).filePath(part);
        crumbs << QVariantMap{{QStringLiteral("label"), part},
                              {QStringLiteral("path"), path},
                              {QStringLiteral("home"), false}};
    }
    return crumbs;
}

bool FileChooser::canGoUp() const {
    return !m_folder.isEmpty() && !QDir(m_folder).isRoot();
}

QString FileChooser::listNote() const {
    if (!m_readable)
        return texts().fileDialogFolderUnreadable();
    return m_entries->rowCount() == 0 ? texts().fileDialogNothingHere() : QString();
}

void FileChooser::setFileName(const QString& name) {
    if (m_fileName == name)
        return;
    m_fileName = name;
    // Once the suggested name's extension is no longer the end of the field, the person has touched it: an
    // extension at the end from now on is one they typed, and part of the name they mean.
    if (!m_presetExtension.isEmpty() && !name.endsWith(m_presetExtension, Qt::CaseInsensitive))
        m_presetExtension.clear();
    setError(Error::none);
    Q_EMIT fileNameChanged();
}

void FileChooser::editFileName(const QString& name, int cursorPosition) {
    // What follows the cursor after an edit is what the edit left alone, as far as the old and the new text
    // still end alike there. Less of the end than the preset extension: the edit went over it.
    if (!m_presetExtension.isEmpty()) {
        const qsizetype after = std::clamp<qsizetype>(name.size() - cursorPosition, 0, name.size());
        qsizetype sameEnd = 0;
        const qsizetype most = std::min(after, m_fileName.size());
        while (sameEnd < most && name.at(name.size() - 1 - sameEnd) == m_fileName.at(m_fileName.size() - 1 - sameEnd))
            ++sameEnd;
        if (sameEnd < m_presetExtension.size())
            m_presetExtension.clear();
    }
    setFileName(name);
}

void FileChooser::setPresetExtension(const QString& extension) {
    if (!extension.isEmpty())
        m_suggestedExtension = extension;
    if (m_presetExtension == extension)
        return;
    m_presetExtension = extension;
    Q_EMIT fileNameChanged();
}

QString FileChooser::errorText() const {
    switch (m_error) {
    case Error::noName:
        return texts().fileDialogNameMissing();
    case Error::noSuchFile:
        return texts().fileDialogNoSuchFile(m_errorName);
    case Error::noSuchFolder:
        return texts().fileDialogNoSuchFolder(m_errorName);
    case Error::none:
        break;
    }
    return {};
}

void FileChooser::setError(Error error, const QString& name) {
    if (m_error == error && m_errorName == name)
        return;
    m_error = error;
    m_errorName = name;
    Q_EMIT errorChanged();
}

void FileChooser::setAsking(bool asking) {
    if (m_asking == asking)
        return;
    m_asking = asking;
    Q_EMIT askingChanged();
    Q_EMIT fileNameChanged(); // canAccept
}

void FileChooser::goUp() {
    if (canGoUp())
        setFolder(QFileInfo(m_folder).absolutePath());
}

void FileChooser::select(int row) {
    const FileChooserEntries::Entry* entry = m_entries->at(row);
    if (entry && !entry->folder) {
        setPresetExtension({}); // the field holds that whole name now
        setFileName(entry->name);
    }
}

void FileChooser::activate(int row) {
    const FileChooserEntries::Entry* entry = m_entries->at(row);
    if (!entry)
        return;
    if (entry->folder) {
        // A name being saved goes along to the folder opened; a file chosen for opening was of this one.
        if (!m_saving)
            setFileName({});
        setFolder(QDir(m_folder).filePath(entry->name));
        return;
    }
    setFileName(entry->name);
    accept();
}

void FileChooser::accept() {
    // Runs on by itself; the guard inside stops it once the dialog is gone.
    (void)acceptNow();
}

QString FileChooser::filterExtension() const {
    static const QRegularExpression singleExtension(QStringLiteral(R"(^\*\.([^*?\[\]]+)$)"));
    const QRegularExpressionMatch extension =
        m_patterns.size() == 1 ? singleExtension.match(m_patterns.first()) : QRegularExpressionMatch();
    return extension.hasMatch() ? extension.captured(1) : QString();
}

QString FileChooser::meantName() const {
    const QString typed = m_fileName.trimmed();
    const QString& preset = m_presetExtension;
    if (!m_saving || preset.isEmpty() || typed.size() <= preset.size() ||
        !typed.endsWith(preset, Qt::CaseInsensitive))
        return typed;
    const QString stem = typed.left(typed.size() - preset.size());
    // "~/Backups/" typed before the extension: that folder, not a hidden ".json" in it.
    if (stem.endsWith(QLatin1Char('/')))
        return stem;
    // "mine.json" typed before it: the name as typed.
    if (stem.endsWith(preset, Qt::CaseInsensitive))
        return stem;
    // A folder's name typed before it: that folder, unless something of the whole name is there.
    if (QFileInfo(resolveTyped(m_folder, stem)).isDir() && !QFileInfo::exists(resolveTyped(m_folder, typed)))
        return stem;
    return typed;
}

void FileChooser::openFolder(const QString& path) {
    // The field is empty now: no extension of the suggested name is left in it.
    setPresetExtension({});
    setFileName({});
    setFolder(path);
}

QCoro::Task<void> FileChooser::acceptNow() {
    if (!canAccept())
        co_return;
    const QString typed = meantName();
    QFileInfo target(resolveTyped(m_folder, typed));
    if (target.isDir()) {
        openFolder(target.absoluteFilePath());
        co_return;
    }
    // A path that ends in "/" names a folder, and never a file in it.
    if (typed.endsWith(QLatin1Char('/'))) {
        setError(Error::noSuchFolder, target.fileName());
        co_return;
    }
    const QString extension = filterExtension();
    if (!m_saving) {
        if (!target.isFile()) {
            // The save dialog added the extension to the name typed there: that name finds the file too.
            const QFileInfo withExtension(target.absoluteFilePath() + QLatin1Char('.') + extension);
            if (!extension.isEmpty() &&
                !target.fileName().endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive) &&
                withExtension.isFile()) {
                Q_EMIT chosen(withExtension.absoluteFilePath());
                co_return;
            }
            setError(Error::noSuchFile, target.fileName());
            co_return;
        }
        Q_EMIT chosen(target.absoluteFilePath());
        co_return;
    }
    // A name without an extension gets the one the filter asks for, as the list shows only such files;
    // without a filter, the suggested name's (also after a folder was opened from the field).
    const QString added = !extension.isEmpty() ? extension : m_suggestedExtension.mid(1);
    if (!added.isEmpty() && target.suffix().isEmpty() && !target.fileName().endsWith(QLatin1Char('.'))) {
        target.setFile(target.absoluteFilePath() + QLatin1Char('.') + added);
        if (target.isDir()) {
            openFolder(target.absoluteFilePath());
            co_return;
        }
    }
    // An extension alone (".json") is no name: it would be a hidden file the folder's list does not show.
    if (target.fileName().lastIndexOf(QLatin1Char('.')) == 0) {
        setError(Error::noName);
        co_return;
    }
    const QFileInfo parent(target.absolutePath());
    if (!parent.isDir()) {
        setError(Error::noSuchFolder, parent.fileName());
        co_return;
    }
    if (target.exists() && m_confirmReplace) {
        QPointer<FileChooser> self(this);
        const ConfirmReplace confirm = m_confirmReplace;
        const QString name = target.fileName();
        setAsking(true);
        const bool replace = co_await confirm(name);
        if (!self)
            co_return;
        setAsking(false);
        if (!replace)
            co_return;
    }
    Q_EMIT chosen(target.absoluteFilePath());
}

} // namespace qm
