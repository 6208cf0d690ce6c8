/*
 * Hands QML one shared set of colours and sizes that do not depend on the light or dark mode. Each
 * property reads its public member directly, and the values come from the member initialisers, so
 * there is no setup call and no getter. Because the properties are CONSTANT and have no change
 * signal, a value written later from C++ would not reach bindings that have already read it.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qm {

// The fixed marks of the account screens, the same in both themes: the launch overlay's brand layer, the
// dark sign-in button and the colours of the drawn Google mark.
class AccountTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor splashBackground MEMBER splashBackground CONSTANT)
    Q_PROPERTY(QColor splashForeground MEMBER splashForeground CONSTANT)
    Q_PROPERTY(QColor darkButtonBackground MEMBER darkButtonBackground CONSTANT)
    Q_PROPERTY(QColor darkButtonForeground MEMBER darkButtonForeground CONSTANT)
    Q_PROPERTY(QColor googleBlue MEMBER googleBlue CONSTANT)
    Q_PROPERTY(QColor googleRed MEMBER googleRed CONSTANT)
    Q_PROPERTY(QColor googleYellow MEMBER googleYellow CONSTANT)
    Q_PROPERTY(QColor googleGreen MEMBER googleGreen CONSTANT)
    Q_PROPERTY(int splashLogoSize MEMBER splashLogoSize CONSTANT)
    Q_PROPERTY(int splashTopInset MEMBER splashTopInset CONSTANT)
    Q_PROPERTY(int avatarSize MEMBER avatarSize CONSTANT)
    Q_PROPERTY(int signInButtonHeight MEMBER signInButtonHeight CONSTANT)
    Q_PROPERTY(int brandMarkSize MEMBER brandMarkSize CONSTANT)
    Q_PROPERTY(int brandMarkRadius MEMBER brandMarkRadius CONSTANT)
    Q_PROPERTY(int statusDotSize MEMBER statusDotSize CONSTANT)
    Q_PROPERTY(int barHeight MEMBER barHeight CONSTANT)
public:
    // Callable without arguments, which the QML engine needs to create the singleton itself.
    explicit AccountTheme(QObject* parent = nullptr) : QObject(parent) {}

    // The same blue as the light scheme's primary, but a separate copy: changing one leaves the
    // other as it is.
    QColor splashBackground{0x25, 0x63, 0xEB};
    QColor splashForeground{Qt::white};
    QColor darkButtonBackground{Qt::black};
    QColor darkButtonForeground{Qt::white};
    QColor googleBlue{0x42, 0x85, 0xF4};
    QColor googleRed{0xEA, 0x43, 0x35};
    QColor googleYellow{0xFB, 0xBC, 0x05};
    QColor googleGreen{0x34, 0xA8, 0x53};
    int splashLogoSize = 120;
    int splashTopInset = 40;
    int avatarSize = 88;
    int signInButtonHeight = 48;
    int brandMarkSize = 72;
    int brandMarkRadius = 20;
    int statusDotSize = 10;
    int barHeight = 8;
};

} // namespace qm
