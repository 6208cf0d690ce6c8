#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qm {

// Initials of a display name: "?" for a blank name; one word gives its first two characters, several words
// the first characters of the first two; upper-cased. A Thai word counts from its first consonant, past the
// vowels written before it.
QString avatarInitialsFromName(const QString& name);

// The texts the team and workspace components compute, for QML.
class WorkspaceFlowText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QString initials(const QString& name) { return avatarInitialsFromName(name); }
    // A member's second line: the role, and the address in angle brackets when it is not blank.
    Q_INVOKABLE static QString roleLine(const QString& role, const QString& email);
};

} // namespace qm
