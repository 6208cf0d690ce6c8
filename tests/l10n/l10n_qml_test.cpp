/*
 * Checks the holder of the current catalogue, first as a separate C++ object and then as the
 * process-wide instance that QML reads as L10n. A change of locale swaps the catalogue object and
 * emits catalogChanged, and QML bindings then give the new texts without the object being created
 * again. The second test alters shared state, so it has to put English back when it ends.
 */
#include "app/app_library.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Puts the process-wide holder back to English whatever a test did.
struct EnglishAfterwards {
    ~EnglishAfterwards() { qm::L10n::instance().setLocale(QLocale(QLocale::English)); }
};

TEST(L10nTest, StartsInEnglishAndReplacesTheCatalogueOnlyWhenTheLocaleChanges) {
    qm::L10n holder{QLocale(QLocale::English)};
    EXPECT_EQ(holder.localeName(), "en");
    EXPECT_EQ(holder.text("homeAddLinkTooltip"), holder.current().homeAddLinkTooltip());
    QSignalSpy changed(&holder, &qm::L10n::catalogChanged);
    QObject* english = holder.catalogObject();
    // British English resolves to the same catalogue, so there is no signal and the object stays
    // the same.
    holder.setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(holder.catalogObject(), english);
    holder.setLocale(QLocale(QLocale::Chinese, QLocale::HongKong));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(holder.localeName(), "zh_HK");
    EXPECT_NE(holder.catalogObject(), english);
    // Norwegian has no catalogue: the call throws, and the holder keeps Hong Kong Chinese.
    EXPECT_THROW(holder.setLocale(QLocale(QStringLiteral("nb"))), std::logic_error);
    EXPECT_EQ(holder.localeName(), "zh_HK");
}

TEST(L10nTest, QmlBindingsFollowTheLocale) {
    // Declared first and so destroyed last, after the QML object and the engine are gone.
    EnglishAfterwards restore;
    QQmlEngine engine;
    qm::registerAppLibrary(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQml
import Quillmere
QtObject {
    property string locale: L10n.localeName
    property var catalog: L10n.catalog
    property string tooltip: L10n.catalog.homeAddLinkTooltip
    property string days: L10n.catalog.format("relativeTimeDays", [3])
    property string files: L10n.catalog.format("profileStorageFileCount", [1])
}
)",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("locale").toString(), "en");
    EXPECT_EQ(object->property("tooltip").toString(), "Add link");
    EXPECT_EQ(object->property("days").toString(), "3d");
    EXPECT_EQ(object->property("files").toString(), "1 file");

    // Nothing touches the QML object from here on; its properties must change through their
    // bindings alone.
    qm::L10n::instance().setLocale(QLocale(QLocale::German));
    const qm::AppLocalizations& de = qm::L10n::instance().current();
    EXPECT_EQ(object->property("locale").toString(), "de");
    EXPECT_EQ(object->property("catalog").value<QObject*>(), qm::L10n::instance().catalogObject());
    EXPECT_EQ(object->property("tooltip").toString(), de.homeAddLinkTooltip());
    EXPECT_EQ(object->property("days").toString(), de.relativeTimeDays(3));
    EXPECT_EQ(object->property("files").toString(), de.profileStorageFileCount(1));
}

} // namespace
