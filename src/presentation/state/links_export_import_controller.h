#pragma once

#include "domain/entities/links_import_summary.h"
#include "domain/entities/workspace_entity.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace qm {

class Clock;
class CurrentUser;
class LinkRepository;
class LinksExportFileIo;
class LinksExportImportRepository;
class LinksExportWorkspaceRef;
class OutboundSharePlatform;
class UserEntity;
class WorkspaceLists;

enum class LinksImportSourceKind { none, file, url };
enum class LinksExportImportPhase { idle, exporting, importing, done, failed };

// The choices of the export and import section and the outcome of the last run.
struct LinksExportImportState {
    bool includePrivate = false;
    bool processPrivate = false;
    LinksImportSourceKind importSourceKind = LinksImportSourceKind::none;
    std::optional<QString> importFilePath;
    std::optional<QString> importUrl;         // trimmed
    std::optional<QString> targetWorkspaceId; // none: the user's personal workspace
    LinksExportImportPhase phase = LinksExportImportPhase::idle;
    std::optional<LinksImportSummary> summary;
    std::optional<QString> lastExportPath;
    std::optional<QString> lastExportFileName;
    std::optional<QString> errorMessage;

    bool isBusy() const {
        return phase == LinksExportImportPhase::exporting || phase == LinksExportImportPhase::importing;
    }
};

// Writes all of the user's links to an export file and imports such a file, or a file at an HTTPS address,
// one run at a time. A guest's import goes into the local database; a signed-in user's is done by the
// server. Every failure is recorded in the state (errorMessage) and then rethrown to the caller.
class LinksExportImportController : public QObject {
    Q_OBJECT
public:
    struct Services {
        LinkRepository& links;
        LinksExportImportRepository& repository;
        LinksExportFileIo& files;
        CurrentUser& user;
        WorkspaceLists& workspaces;
        Clock& clock;
    };
    struct Options {
        // The signed-in user's profile, for the export's user name; none when unknown.
        std::function<std::optional<UserEntity>()> profile;
        // The application version written into exports; a throwing lookup writes "0.0.0".
        std::function<QString()> appVersion;
        // Runs after every successful import (the server's links reach the list through a sync).
        std::function<void()> onImported;
        // Where exports wait for the save dialog; AppPaths::temporaryDir() when empty.
        std::function<QString()> tempDir;
        // The user's AI consent, and granting it. The server processes what a signed-in import brings, so
        // such an import waits for consent (aiConsentRequested); empty: no consent is asked for.
        std::function<bool()> aiConsentGranted;
        std::function<void()> grantAiConsent;
    };

    LinksExportImportController(Services services, Options options, QObject* parent = nullptr);
    ~LinksExportImportController() override;

    const LinksExportImportState& state() const { return m_state; }

    // Ignored while a run is busy.
    QCoro::Task<void> exportToFile(QString path);
    // Writes the export to the temporary folder, offers its bytes in the save dialog and removes the
    // temporary file whatever happened. The file name reported to the user; none when ignored as busy.
    QCoro::Task<std::optional<QString>> exportToSaveDialog(OutboundSharePlatform* platform);
    // The summary; none when ignored as busy, when the controller was disposed meanwhile, or when a
    // signed-in import waits for the user's AI consent (aiConsentRequested; the answer runs it or not).
    QCoro::Task<std::optional<LinksImportSummary>> runImport();
    // The user's answer to aiConsentRequested: granted stores the consent and runs the waiting import, whose
    // outcome it hands back as runImport does (the summary, or its failure thrown after it is put in the
    // state); declined imports nothing. None when declined or when no import waited.
    QCoro::Task<std::optional<LinksImportSummary>> answerAiConsent(bool granted);
    bool awaitsAiConsent() const { return m_awaitingConsent; }
    // "quillmere-links-export-YYYYMMDDTHHMMSSZ.json" of now.
    QString suggestedExportFileName() const;

    void setImportFilePath(const QString& path);
    void setImportUrl(const QString& url);
    void clearImportSource();
    // None, "" and the user's own id all mean the personal workspace.
    void setTargetWorkspaceId(const std::optional<QString>& id);
    void setIncludePrivate(bool value);
    void setProcessPrivate(bool value);
    void clearSummary();

    // The workspaces an import can target: the guest's own stand-in, else personal first, then the teams.
    QList<WorkspaceEntity> importWorkspaceOptions() const;
    // Only a signed-in user with at least one team chooses a workspace.
    bool showsWorkspaceSelector() const;

    // Runs still in flight write no state afterwards.
    void dispose() { m_disposed = true; }

    // Throws ValidationException unless the text is an absolute https address.
    static void assertHttpsImportUrl(const QString& url);

Q_SIGNALS:
    void changed();
    // A signed-in import needs the user's AI consent first: the screen asks and calls answerAiConsent.
    void aiConsentRequested();

private:
    QCoro::Task<bool> runExport(QString path);
    QCoro::Task<LinksImportSummary> importConfiguredSource();
    QList<LinksExportWorkspaceRef> workspaceRefsForExport(const QString& userId) const;
    QString resolveAppVersion() const;
    void setState(LinksExportImportState state);
    void recordFailure(const std::exception_ptr& error);

    Services m_services;
    Options m_options;
    LinksExportImportState m_state;
    // The failure the state shows, worded again when the interface language changes.
    std::exception_ptr m_failure;
    bool m_disposed = false;
    bool m_awaitingConsent = false;
};

} // namespace qm
