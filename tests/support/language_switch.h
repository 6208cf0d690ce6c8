#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>

class QObject;

namespace qmtest {

// The interface language of one test: the catalogue is process-wide, so it is English again when the test ends.
class InterfaceLanguage {
public:
    InterfaceLanguage() = default;
    InterfaceLanguage(const InterfaceLanguage&) = delete;
    InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;
    ~InterfaceLanguage();

    // As when the account's own language arrives from the server while a screen is shown.
    void switchTo(const char* locale);
};

// Switches the interface language to `locale` while `object` is shown, then checks, for each named property,
// that it announced a change through its NOTIFY signal (the only way QML learns to read it again) and that it
// now reads differently. Reports each property that stayed behind as a test failure; returns the values read
// after the switch, in the order of `properties`.
QList<QVariant> expectWordedAgain(QObject& object, const QList<QByteArray>& properties,
                                  InterfaceLanguage& language, const char* locale = "de");

} // namespace qmtest
