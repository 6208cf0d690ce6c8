#pragma once

#include "presentation/base/view_model.h"
#include "presentation/state/links_export_import_controller.h"

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace qm {

// The export and import screen over the process-wide controller: the export card, the import card (file or
// HTTPS address), the second file card of a signed-in user, progress, errors and the summary dialog.
class LinksExportImportViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the export and import route")
    Q_PROPERTY(bool busy READ isRunBusy NOTIFY stateChanged)
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY stateChanged)
    Q_PROPERTY(bool includePrivate READ includePrivate NOTIFY stateChanged)
    Q_PROPERTY(bool processPrivate READ processPrivate NOTIFY stateChanged)
    // The first import card: file (true) or URL (false); always file for the guest.
    Q_PROPERTY(bool fileMode READ fileMode NOTIFY stateChanged)
    Q_PROPERTY(QString urlText READ urlText NOTIFY stateChanged)
    // "File: name" of the chosen files, or empty.
    Q_PROPERTY(QString importFileText READ importFileText NOTIFY stateChanged)
    Q_PROPERTY(QString otherFileText READ otherFileText NOTIFY stateChanged)
    Q_PROPERTY(bool canImport READ canImport NOTIFY stateChanged)
    Q_PROPERTY(bool canImportOther READ canImportOther NOTIFY stateChanged)
    Q_PROPERTY(bool showsWorkspaceSelector READ showsWorkspaceSelector NOTIFY stateChanged)
    Q_PROPERTY(QStringList workspaceLabels READ workspaceLabels NOTIFY stateChanged)
    Q_PROPERTY(int workspaceIndex READ workspaceIndex NOTIFY stateChanged)
    // "Exporting…", "Importing…" or empty.
    Q_PROPERTY(QString busyText READ busyText NOTIFY stateChanged)
    // The failed run's message, or empty.
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY stateChanged)
    Q_PROPERTY(bool summaryOpen READ summaryOpen NOTIFY stateChanged)
    Q_PROPERTY(QStringList summaryLines READ summaryLines NOTIFY stateChanged)
public:
    // `isGuest`: the guest or nobody signed in.
    // `askConsent`: the application's shared AI consent dialog (it records the answer); without it the
    // shared question is asked through the prompter and only answers the import.
    LinksExportImportViewModel(Prompter& prompter, PlatformActions& platform,
                               LinksExportImportController& controller, std::function<bool()> isGuest,
                               QObject* parent = nullptr,
                               std::function<QCoro::Task<bool>()> askConsent = {});
    ~LinksExportImportViewModel() override;

    bool isRunBusy() const { return m_controller.state().isBusy(); }
    bool isGuest() const { return m_isGuest && m_isGuest(); }
    bool includePrivate() const { return m_controller.state().includePrivate; }
    bool processPrivate() const { return m_controller.state().processPrivate; }
    bool fileMode() const { return m_fileMode || isGuest(); }
    QString urlText() const { return m_urlText; }
    QString importFileText() const;
    QString otherFileText() const;
    bool canImport() const;
    bool canImportOther() const { return !isRunBusy() && m_otherFile.has_value(); }
    bool showsWorkspaceSelector() const { return m_controller.showsWorkspaceSelector(); }
    QStringList workspaceLabels() const;
    int workspaceIndex() const;
    QString busyText() const;
    QString errorLine() const;
    bool summaryOpen() const { return m_summaryOpen; }
    QStringList summaryLines() const;

    Q_INVOKABLE void exportLinks();
    Q_INVOKABLE void setIncludePrivate(bool on);
    Q_INVOKABLE void setProcessPrivate(bool on);
    Q_INVOKABLE void setFileMode(bool file);
    Q_INVOKABLE void setUrlText(const QString& text);
    Q_INVOKABLE void pickImportFile();
    Q_INVOKABLE void runImport();
    Q_INVOKABLE void pickOtherImportFile();
    Q_INVOKABLE void runOtherImport();
    Q_INVOKABLE void chooseWorkspace(int index);
    // The summary dialog closed, in any way.
    Q_INVOKABLE void closeSummary();

    // The awaited forms of the actions, for tests.
    QCoro::Task<void> exportNow();
    QCoro::Task<void> confirmIncludePrivate(bool on);
    QCoro::Task<void> pickImportFileNow();
    QCoro::Task<void> importNow();
    QCoro::Task<void> pickOtherImportFileNow();
    QCoro::Task<void> importOtherNow();

Q_SIGNALS:
    void stateChanged();
    // A completed import's summary: the page shows the dialog and calls closeSummary() when it closes.
    void summaryDialogRequested();

private:
    void onControllerChanged();
    // Whether the run imported (a summary came); a failure is reported.
    QCoro::Task<bool> runImportOrReport();
    QCoro::Task<void> askAiConsent();
    QCoro::Task<std::optional<QString>> pickJsonFile();
    static void reportImportFailure(Prompter& prompts, const std::exception_ptr& error);
    void forgetOtherFile();

    LinksExportImportController& m_controller;
    std::function<bool()> m_isGuest;
    std::function<QCoro::Task<bool>()> m_askConsent;
    bool m_fileMode = true;
    QString m_urlText;
    std::optional<QString> m_otherFile;
    // Whether the last run started was the second card's (its file goes once that run has imported).
    bool m_runOfOtherFile = false;
    bool m_summaryOpen = false;
    bool m_hadSummary = false;
};

} // namespace qm
