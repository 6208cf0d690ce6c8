#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace qm {

class ActiveWorkspace;
class AiConsentNotifier;
class AppModeState;
class TagCategoryState;
class TeamMembersModel;
class WindowedLinkModel;

// What a link list resolves for its cards beyond the rows themselves, the same for the home list and the
// search results: the category names, in a team workspace the saver's initials (from the member's name or
// e-mail), and whether the processing badge explains a pending link (AI consent, offline mode).
class LinkCardContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A list's view model makes its card context")
    Q_PROPERTY(bool consentGranted READ consentGranted NOTIFY processingContextChanged)
    Q_PROPERTY(bool offlineMode READ offlineMode NOTIFY processingContextChanged)
public:
    struct Sources {
        ActiveWorkspace& active;
        TagCategoryState& catalogue;
        AiConsentNotifier& consent;
        AppModeState& mode;
        // The members of a team workspace (none when they cannot be had).
        std::function<std::unique_ptr<TeamMembersModel>(const QString& workspaceId)> makeMembers;
    };

    // Fills `rows` from the sources now and whenever they change.
    LinkCardContext(Sources sources, WindowedLinkModel& rows, QObject* parent = nullptr);
    ~LinkCardContext() override;

    bool consentGranted() const;
    bool offlineMode() const;

Q_SIGNALS:
    void processingContextChanged();

private:
    void updateTeamMembers();
    void updateCategoryNames();

    Sources m_sources;
    QPointer<WindowedLinkModel> m_rows;
    QPointer<TeamMembersModel> m_members;
};

} // namespace qm
