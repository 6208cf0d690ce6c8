#pragma once

#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"

#include <QList>
#include <QStringList>

#include <deque>

namespace qmtest {

// A prompter that answers from a script and records every question, so view-model flows (save, delete,
// consent, share) are tested without QML. An unscripted confirm answers false and an unscripted sheet is
// dismissed, as a user who walks away would.
class ScriptedPrompter final : public qm::Prompter {
public:
    struct Asked {
        QString kind; // "confirm", "snackBar", "contextMenu", "sheet"
        QString text; // the title (confirm, sheet) or the text (snack bar)
    };

    std::deque<bool> confirmAnswers;
    std::deque<std::optional<int>> sheetAnswers;

    QList<qm::ConfirmRequest> confirms;
    QList<qm::SnackBarMessage> snackBars;
    QList<QList<qm::AdaptiveMenuItem>> menus;
    QList<QList<qm::SheetChoice>> sheets;
    QList<Asked> asked; // everything, in order

    QCoro::Task<bool> confirm(qm::ConfirmRequest request) override;
    void showSnackBar(qm::SnackBarMessage message) override;
    void showContextMenu(QList<qm::AdaptiveMenuItem> items, QPointF position) override;
    QCoro::Task<std::optional<int>> chooseInSheet(qm::SheetRequest sheet) override;

    QStringList snackBarTexts() const;
};

// Platform actions that record what was launched, copied and felt; the rules of the base class still apply.
class ScriptedPlatformActions final : public qm::PlatformActions {
public:
    QList<QUrl> launched;
    QString clipboard;
    int haptics = 0;
    QStringList roots;
    bool launchSucceeds = true;
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    QStringList order; // "haptic", "launch", "copy" in the order they happened
    // A clipboard the system refuses: copyText throws.
    bool copyFails = false;

    void copyText(const QString& text) override;
    QString clipboardText() const override { return clipboard; }
    QCoro::Task<std::optional<QString>> pickOpenFile(QString title, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> pickSaveFile(QString title, QString suggestedName,
                                                     QStringList nameFilters) override;
    void lightHaptic() override;
    QStringList ownFileRoots() const override { return roots; }

protected:
    bool launchUrl(const QUrl& url) override;
};

} // namespace qmtest
