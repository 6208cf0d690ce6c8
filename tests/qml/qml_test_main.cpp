#include "home_harness.h"
#include "link_editor_harness.h"

#include "app/theme/theme.h"
#include "presentation/helpers/favicon_image_provider.h"

#include <QDir>
#include <QImage>
#include <QObject>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest>

namespace {

// Each run gets its own home, the Material style, the application's QML module and the icon font, and the
// stored-picture provider over a documents folder holding red pictures: "media/solid-red.png", and one for each
// view mode of the link list ("media/solid-red-compact.png" …), so that each test loads its own first.
class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable() {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (m_home.path() + QStringLiteral("/cache")).toUtf8());
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qm::Theme::loadIconFont();
        qmlRegisterType<LinkEditorHarness>("QuillmereTest", 1, 0, "LinkEditorHarness");
        qmlRegisterType<HomeHarness>("QuillmereTest", 1, 0, "HomeHarness");
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        const QString documents = m_home.path() + QStringLiteral("/documents");
        if (QDir().mkpath(documents + QStringLiteral("/media"))) {
            QImage red(160, 120, QImage::Format_RGB32);
            red.fill(Qt::red);
            for (const char* name : {"solid-red", "solid-red-compact", "solid-red-normal", "solid-red-detailed"})
                red.save(documents + QStringLiteral("/media/%1.png").arg(QLatin1String(name)));
        }
        engine->addImageProvider(QStringLiteral("linkmedia"),
                                 new qm::LinkMediaImageProvider([documents] { return documents; }));
    }

private:
    QTemporaryDir m_home;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(qml_tests, Setup)

#include "qml_test_main.moc"
