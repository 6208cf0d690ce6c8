/*
 * Changes the process-wide interface language for a test and checks that an object's properties
 * follow it. The check records values and attaches signal spies, switches once, then compares, so
 * several faults can be reported in a single run.
 */
#include "support/language_switch.h"

#include "l10n/l10n.h"

#include <QLocale>
#include <QMetaProperty>
#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qmtest {

// Goes back to English by name, not to whatever locale was set before.
InterfaceLanguage::~InterfaceLanguage() {
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
}

void InterfaceLanguage::switchTo(const char* locale) {
    qm::L10n::instance().setLocale(QLocale(QString::fromLatin1(locale)));
}

QList<QVariant> expectWordedAgain(QObject& object, const QList<QByteArray>& properties,
                                  InterfaceLanguage& language, const char* locale) {
    const QMetaObject* meta = object.metaObject();
    QList<QVariant> before;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const QByteArray& name : properties) {
        const int index = meta->indexOfProperty(name.constData());
        // An unknown property still adds an entry to both lists, because the loop after the switch
        // matches values, spies and names by index.
        if (index < 0) {
            ADD_FAILURE() << meta->className() << " has no property " << name.constData();
            before << QVariant();
            spies.push_back(nullptr);
            continue;
        }
        const QMetaProperty property = meta->property(index);
        before << property.read(&object);
        if (!property.hasNotifySignal()) {
            ADD_FAILURE() << meta->className() << "::" << name.constData()
                          << " has no NOTIFY signal: QML never reads it again";
            spies.push_back(nullptr);
            continue;
        }
        spies.push_back(std::make_unique<QSignalSpy>(&object, property.notifySignal()));
    }
    // The spies must be attached by now. Nothing after this call turns the event loop, so a change
    // announced later through a queued call would not be counted.
    language.switchTo(locale);
    QList<QVariant> after;
    for (qsizetype i = 0; i < properties.size(); ++i) {
        const QByteArray& name = properties.at(i);
        const QVariant value = object.property(name.constData());
        after << value;
        // A null spy marks a property whose missing signal was already reported; its value is
        // still compared below.
        if (spies.at(std::size_t(i)))
            EXPECT_GE(spies.at(std::size_t(i))->count(), 1)
                << meta->className() << "::" << name.constData() << " did not announce the change of language";
        EXPECT_NE(value, before.at(i)) << meta->className() << "::" << name.constData()
                                       << " still reads as before the change of language: "
                                       << value.toString().toStdString();
    }
    return after;
}

} // namespace qmtest
