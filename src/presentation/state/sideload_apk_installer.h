#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace qm {

class Clock;

// How a download continues from the partial file it finds.
enum class ApkResumeMode { alreadyComplete, append, fresh };

// Downloads an update package into the updates folder, resuming an interrupted download, and hands it to
// the platform's package installer once its SHA-256 matches the published digest. Runs only for an update
// answer that names a package address, which the desktop check never does.
class SideloadApkInstaller {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{20'000};
    static constexpr std::chrono::milliseconds kReceiveTimeout{600'000};
    static constexpr qint64 kMinPackageBytes = 51'200;
    static constexpr qint64 kMaxPackageBytes = 512LL * 1024 * 1024;

    // The platform's install questions and actions; the desktop answers no to both questions.
    struct Platform {
        std::function<bool()> declaresInstallPermission;
        std::function<bool()> canRequestPackageInstalls;
        std::function<void()> openInstallSettings;
        std::function<void(const QString& packagePath)> installPackage;

        static Platform fromInstallSource();
    };

    struct Options {
        Clock* clock = nullptr;                   // null: the system clock
        QNetworkAccessManager* network = nullptr; // null: a manager of the installer's own
        // Empty: defaultUpdatesDirectory().
        QString updatesDirectory;
        std::chrono::milliseconds connectTimeout = kConnectTimeout;
        std::chrono::milliseconds receiveTimeout = kReceiveTimeout;
        qint64 maxPackageBytes = kMaxPackageBytes;
        Platform platform = Platform::fromInstallSource();
    };

    // Received part of the whole after each chunk, none while the total is unknown, 1.0 when done.
    using Progress = std::function<void(std::optional<double> fraction)>;

    explicit SideloadApkInstaller(Options options);

    // Fails with SideloadApkInvalidException (no or a wrong digest, not a package, no install permission
    // declared), SideloadNeedsPermissionException, or the failure of the download, which keeps its partial
    // file for the next attempt. `expectedSha256` is the published digest in hex.
    QCoro::Task<void> downloadAndInstall(QString packageUrl, std::optional<QString> version,
                                         std::optional<QString> expectedSha256, Progress progress);

    // "updates" in the application support folder, created when missing.
    static QString defaultUpdatesDirectory();
    // "<folder>/quillmere-update-<version>.apk"; a version other than three numbers is "latest".
    static QString targetPath(const QString& folder, const std::optional<QString>& version);
    // At least kMinPackageBytes long and starting with the ZIP signature "PK".
    static bool isCompleteApk(const QString& path);
    static ApkResumeMode resumeMode(int status, qint64 offset, bool partialComplete);
    // The whole size: after the last "/" of Content-Range for 206, else Content-Length plus the offset.
    static std::optional<qint64>
    totalBytes(int status, const QList<std::pair<QByteArray, QByteArray>>& headers, qint64 offset);

private:
    QCoro::Task<void> downloadResumable(QString url, QString partialPath, QString targetPath,
                                        Progress progress);
    void deleteOtherDownloads(const QString& folder, const QString& keep) const;

    Options m_options;
};

} // namespace qm
