#pragma once

#include "core/utils/adaptive_dialogs.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

// A yes-or-no question before a destructive or sharing step.
struct ConfirmRequest {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
    bool destructive = false; // the confirm button takes the theme's error colour
    // False for a question that must be answered with a button or Escape (a click outside is ignored).
    bool dismissOnOutsideClick = true;
    // How the four texts above are worded, when the open question should follow a change of the interface
    // language: it fills them in the language of the moment. It reads nothing that the screen owns.
    std::function<void(ConfirmRequest&)> word;
};

// A question whose texts `word` fills in now, and again whenever the interface language changes while it is
// open.
ConfirmRequest wordedConfirm(std::function<void(ConfirmRequest&)> word);

// One plain-text notice at the bottom of the window, optionally with one action.
struct SnackBarMessage {
    QString text;
    bool isError = false;
    QString actionLabel;
    std::function<void()> action;
    // How `text` is worded, when the notice should follow a change of the interface language while it is
    // shown or waiting; a null answer keeps the text as it is.
    std::function<QString()> word;
    // The same for `actionLabel`.
    std::function<QString()> wordAction;
};

// A notice worded by `word` now, and again whenever the interface language changes while it is shown or
// waiting. `word` outlives the screen that asked: it reads nothing that the screen owns.
SnackBarMessage wordedNotice(std::function<QString()> word, bool isError = false);

// One row of a bottom sheet that returns a choice.
struct SheetChoice {
    QString label;
    QString icon; // a glyph name of the icon font, or empty
    // How `label` is worded, when the open sheet should follow a change of the interface language; without
    // one the label stays as it stands (a name a person gave). It reads nothing that the screen owns.
    std::function<QString()> word;
};

// A row whose label `word` gives now, and again whenever the interface language changes while the sheet is
// open.
SheetChoice wordedChoice(std::function<QString()> word, QString icon = {});

// A bottom sheet of choices under a title.
struct SheetRequest {
    QString title;
    QList<SheetChoice> choices;
    // How `title` is worded, as a row's `word`.
    std::function<QString()> wordTitle;
};

// A sheet whose title `wordTitle` gives now, and again whenever the interface language changes while it is
// open; its rows follow as their own wordings say.
SheetRequest wordedSheet(std::function<QString()> wordTitle, QList<SheetChoice> choices);

// Everything a view model asks of the person in front of the screen. The application answers with QML
// popups; tests answer from a script and record what was asked.
class Prompter {
public:
    virtual ~Prompter();

    // True only when the confirm button was pressed; cancel, Escape and a click outside answer false.
    virtual QCoro::Task<bool> confirm(ConfirmRequest request) = 0;
    // Queued: one notice at a time, in the order asked.
    virtual void showSnackBar(SnackBarMessage message) = 0;
    // Returns at once; choosing an entry runs its action, dismissing runs none.
    virtual void showContextMenu(QList<AdaptiveMenuItem> items, QPointF position) = 0;
    // A modal bottom sheet of choices: the index chosen, or none when it was dismissed.
    virtual QCoro::Task<std::optional<int>> chooseInSheet(SheetRequest sheet) = 0;
};

} // namespace qm
