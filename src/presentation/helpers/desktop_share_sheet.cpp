#include "presentation/helpers/desktop_share_sheet.h"

#include "core/errors/app_exception.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <cstdio>

namespace qm {

namespace {

enum class Choice { copy, email, save };

// Copies `source` over `target` through a file beside the target that replaces it (one rename) only once it
// holds the whole copy, as measured on disk: a copy that fails halfway leaves the file that was there.
void copyReplacing(const QString& source, const QString& target) {
    const QString part = target + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    bool complete = false;
    {
        QFile in(source);
        QFile out(part);
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            constexpr qint64 kChunk = 256 * 1024;
            complete = true;
            while (complete && !in.atEnd()) {
                const QByteArray chunk = in.read(kChunk);
                complete = in.error() == QFileDevice::NoError && out.write(chunk) == chunk.size();
            }
            complete = complete && out.flush();
            out.close();
            complete = complete && out.error() == QFileDevice::NoError &&
                       QFileInfo(part).size() == QFileInfo(source).size();
        }
    }
    if (!complete || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        throw StorageException(QStringLiteral("Could not save the file to ") + target);
    }
}

QString text(const char* key) {
    return L10n::instance().text(QString::fromLatin1(key));
}

// A row of the share sheet, worded by its catalogue key as long as the sheet is open.
SheetChoice choiceOf(const char* key, const char* icon) {
    return wordedChoice([key] { return text(key); }, QString::fromLatin1(icon));
}

// The share sheet of these rows under its title.
SheetRequest shareSheet(QList<SheetChoice> choices) {
    return wordedSheet([] { return text("actionShare"); }, std::move(choices));
}

// "Copy link" puts the text on the clipboard and says so: the sheet closes without anything else to see.
void copyAndConfirm(PlatformActions& platform, Prompter& prompter, const QString& copied) {
    platform.copyText(copied);
    prompter.showSnackBar(wordedNotice([] { return text("shareSheetCopied"); }));
}

// A saved file says where it went: the dialog closes and nothing else shows it.
void confirmSaved(Prompter& prompter, const QString& target) {
    const QString path = QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath());
    prompter.showSnackBar(
        wordedNotice([path] { return L10n::instance().current().shareSheetSavedTo(path); }));
}

} // namespace

DesktopShareSheet::DesktopShareSheet(Prompter& prompter, PlatformActions& platform)
    : m_prompter(prompter), m_platform(platform) {}

QUrl DesktopShareSheet::mailtoFor(const QString& subject, const QString& body) {
    QString address = QStringLiteral("mailto:?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)) +
                      QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body));
    return QUrl(address, QUrl::StrictMode);
}

QCoro::Task<ShareSheetResult> DesktopShareSheet::shareText(QString text_, QString subject, QRectF) {
    SheetRequest sheet = shareSheet(
        {choiceOf("shareSheetCopyLink", "content_copy"), choiceOf("shareSheetSendEmail", "mail_outline")});
    const std::optional<int> chosen = co_await m_prompter.chooseInSheet(std::move(sheet));
    if (!chosen)
        co_return ShareSheetResult::dismissed;
    if (Choice(*chosen) == Choice::copy) {
        copyAndConfirm(m_platform, m_prompter, text_);
        co_return ShareSheetResult::success;
    }
    co_return m_platform.openMailto(mailtoFor(subject, text_)) ? ShareSheetResult::success
                                                               : ShareSheetResult::unavailable;
}

QCoro::Task<bool> DesktopShareSheet::openExternalUrl(QUrl url) {
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        co_return m_platform.openMailto(url);
    co_return m_platform.openWebUrl(url.toString());
}

QCoro::Task<ShareSheetResult> DesktopShareSheet::shareFiles(QList<SharedFile> files, QString caption) {
    QList<SheetChoice> choices;
    QList<Choice> kinds;
    if (!caption.trimmed().isEmpty()) {
        choices << choiceOf("shareSheetCopyLink", "content_copy")
                << choiceOf("shareSheetSendEmail", "mail_outline");
        kinds << Choice::copy << Choice::email;
    }
    if (!files.isEmpty()) {
        choices << choiceOf("shareSheetSaveAs", "save_alt");
        kinds << Choice::save;
    }
    if (choices.isEmpty())
        co_return ShareSheetResult::unavailable;
    const std::optional<int> chosen = co_await m_prompter.chooseInSheet(shareSheet(choices));
    if (!chosen || *chosen < 0 || *chosen >= kinds.size())
        co_return ShareSheetResult::dismissed;
    switch (kinds[*chosen]) {
    case Choice::copy:
        copyAndConfirm(m_platform, m_prompter, caption);
        co_return ShareSheetResult::success;
    case Choice::email:
        co_return m_platform.openMailto(mailtoFor({}, caption)) ? ShareSheetResult::success
                                                                : ShareSheetResult::unavailable;
    case Choice::save:
        break;
    }
    for (const SharedFile& file : files) {
        const std::optional<QString> target =
            co_await m_platform.pickSaveFile(text("shareSheetSaveAs"), QFileInfo(file.path).fileName(), {});
        if (!target)
            co_return ShareSheetResult::dismissed;
        if (QFileInfo(*target).canonicalFilePath() == QFileInfo(file.path).canonicalFilePath())
            continue;
        // The dialog has asked before replacing a file; it is replaced only by a complete copy.
        copyReplacing(file.path, *target);
        confirmSaved(m_prompter, *target);
    }
    co_return ShareSheetResult::success;
}

QCoro::Task<void> DesktopShareSheet::saveFile(QByteArray bytes, QString suggestedName) {
    const std::optional<QString> target =
        co_await m_platform.pickSaveFile(text("shareSheetSaveAs"), QFileInfo(suggestedName).fileName(), {});
    if (!target)
        co_return;
    // Written beside the target and renamed over it: a failed write leaves an existing file as it was.
    QSaveFile out(*target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw StorageException(QStringLiteral("Could not save the file to ") + *target);
    confirmSaved(m_prompter, *target);
}

} // namespace qm
