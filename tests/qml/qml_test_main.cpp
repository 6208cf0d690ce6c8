#include "link_editor_harness.h"

#include "app/theme/theme.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest>

namespace {

// Each run gets its own home, the Material style, the application's QML module and the icon font.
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
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }

private:
    QTemporaryDir m_home;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(qml_tests, Setup)

#include "qml_test_main.moc"
