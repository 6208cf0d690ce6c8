#pragma once

#include "presentation/base/view_model.h"
#include "presentation/view_models/team/team_navigation.h"

#include <QString>

namespace qm {

class CurrentUser;
class ScreenServices;

// The join dialog: an invite link or token pasted or scanned; a valid one closes the dialog and opens the
// invite page "/join/<token>" on top of the page below. A guest can do nothing here.
class JoinTeamViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for the join dialog")
    Q_PROPERTY(bool guest READ isGuest NOTIFY guestChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // The scan button shows only with a camera.
    Q_PROPERTY(bool canScan READ canScan CONSTANT)
    Q_PROPERTY(int maxInputLength READ maxInputLength CONSTANT)
public:
    static constexpr int kMaxInputLength = 128;

    // `cameraAvailable`: whether a camera can scan a code.
    JoinTeamViewModel(const ScreenServices& screens, CurrentUser& user, TeamNavigation navigation,
                      bool cameraAvailable, QObject* parent = nullptr);
    ~JoinTeamViewModel() override;

    bool isGuest() const;
    const QString& errorText() const { return m_errorText; }
    bool canScan() const { return m_cameraAvailable && !isGuest(); }
    int maxInputLength() const { return kMaxInputLength; }

    // The first change of the text after an error clears it.
    Q_INVOKABLE void textEdited();
    Q_INVOKABLE void submit(const QString& text);
    // The scan sheet's answer: a token, or empty when it closed without one (the dialog then stays).
    Q_INVOKABLE void scanned(const QString& token);

Q_SIGNALS:
    void guestChanged();
    void errorTextChanged();
    // The dialog closes (before the invite page opens).
    void closeRequested();

private:
    void continueWithToken(const QString& token);

    CurrentUser& m_user;
    TeamNavigation m_navigation;
    bool m_cameraAvailable;
    QString m_errorText;
};

} // namespace qm
