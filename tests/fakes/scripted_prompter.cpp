/*
 * Plays the user and the platform from a script: what is asked or done is recorded in public
 * members, and the answers come from queues the test fills beforehand. Each answered call takes
 * one entry from the front, and an empty queue gives a plain no or nothing, so no call waits.
 */
#include "fakes/scripted_prompter.h"

#include <stdexcept>

namespace qmtest {

QCoro::Task<bool> ScriptedPrompter::confirm(qm::ConfirmRequest request) {
    // The title is copied into the log before the request is moved away on the next line;
    // afterwards it could no longer be relied on.
    asked.append({QStringLiteral("confirm"), request.title});
    confirms.append(std::move(request));
    bool answer = false;
    if (!confirmAnswers.empty()) {
        answer = confirmAnswers.front();
        confirmAnswers.pop_front();
    }
    co_return answer;
}

void ScriptedPrompter::showSnackBar(qm::SnackBarMessage message) {
    asked.append({QStringLiteral("snackBar"), message.text});
    snackBars.append(std::move(message));
}

void ScriptedPrompter::showContextMenu(QList<qm::AdaptiveMenuItem> items, QPointF) {
    asked.append({QStringLiteral("contextMenu"), {}});
    menus.append(std::move(items));
}

QCoro::Task<std::optional<int>> ScriptedPrompter::chooseInSheet(qm::SheetRequest sheet) {
    asked.append({QStringLiteral("sheet"), sheet.title});
    sheets.append(std::move(sheet.choices));
    std::optional<int> answer;
    if (!sheetAnswers.empty()) {
        // A queued nullopt is an answer too: {nullopt, 2} dismisses the first sheet and picks 2 in
        // the second.
        answer = sheetAnswers.front();
        sheetAnswers.pop_front();
    }
    co_return answer;
}

QStringList ScriptedPrompter::snackBarTexts() const {
    QStringList texts;
    for (const qm::SnackBarMessage& message : snackBars)
        texts << message.text;
    return texts;
}

void ScriptedPlatformActions::copyText(const QString& text) {
    // Throws before the clipboard or the order changes, so a refused copy leaves no trace in
    // either.
    if (copyFails)
        throw std::runtime_error("the clipboard is not available");
    clipboard = text;
    order << QStringLiteral("copy");
}

QCoro::Task<std::optional<QString>> ScriptedPlatformActions::pickOpenFile(QString, QStringList) {
    std::optional<QString> answer;
    if (!openAnswers.empty()) {
        answer = openAnswers.front();
        openAnswers.pop_front();
    }
    co_return answer;
}

QCoro::Task<std::optional<QString>> ScriptedPlatformActions::pickSaveFile(QString, QString, QStringList) {
    std::optional<QString> answer;
    if (!saveAnswers.empty()) {
        answer = saveAnswers.front();
        saveAnswers.pop_front();
    }
    co_return answer;
}

void ScriptedPlatformActions::lightHaptic() {
    ++haptics;
    order << QStringLiteral("haptic");
}

bool ScriptedPlatformActions::launchUrl(const QUrl& url) {
    // Recorded whether or not the launch is set to succeed.
    launched.append(url);
    order << QStringLiteral("launch");
    return launchSucceeds;
}

} // namespace qmtest
