/*
 * Keeps both themes built side by side and picks one on each read, so switching mode rebuilds
 * nothing. C++ and QML share the one object from instance(). The first use must come after the
 * QGuiApplication exists, because construction queries the font database.
 */
#include "app/theme/theme.h"

#include "app/theme/color_scheme.h"
#include "app/theme/typography.h"
#include "core/utils/app_logger.h"
#include "core/utils/qml_factory_singleton.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>

namespace qm {

// Members initialise in the order the header declares them: the component themes read the schemes
// and the type scale, so they must stay declared after them.
Theme::Theme(QObject* parent)
    : QObject(parent), m_light(ColorScheme::makeLight(this)), m_dark(ColorScheme::makeDark(this)),
      m_lightColors(AppColors::makeLight(this)), m_darkColors(AppColors::makeDark(this)),
      m_type(new Typography(fontFamily(), this)),
      m_lightComponents(ComponentThemes::build(*m_light, *m_type)),
      m_darkComponents(ComponentThemes::build(*m_dark, *m_type)) {}

// Never deleted, so no destructor runs after the application object is gone.
Theme& Theme::instance() {
    static auto* theme = new Theme;
    return *theme;
}

QM_QML_FACTORY_SINGLETON(Theme);

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    Theme* theme = &instance();
    // Without this the QML engine would take ownership and delete an object that C++ still uses.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

// Looked up once and remembered; a font added later is not noticed.
QString Theme::fontFamily() {
    static const QString family = QFontDatabase::families().contains(QStringLiteral("Inter"))
                                      ? QStringLiteral("Inter")
                                      : fallbackFontFamily;
    return family;
}

QString Theme::serifFamily() {
    static const QString family = QFontDatabase::families().contains(QStringLiteral("EB Garamond"))
                                      ? QStringLiteral("EB Garamond")
                                      : QStringLiteral("DejaVu Serif");
    return family;
}

QString Theme::monoFamily() {
    static const QString family = QFontDatabase::families().contains(QStringLiteral("JetBrains Mono"))
                                      ? QStringLiteral("JetBrains Mono")
                                      : QStringLiteral("DejaVu Sans Mono");
    return family;
}

bool Theme::loadIconFont() {
    static const bool loaded = [] {
        static const char* const files[] = {
            "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
        };
        for (const char* file : files) {
            // Qt returns -1 when the file is missing or unusable. The outcome is kept, so there is
            // no second try and the log line appears once at most.
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            if (id >= 0)
                return true;
        }
        AppLogger::log(QStringLiteral("The icon font is not installed; icons show as their names"),
                       QStringLiteral("Theme"));
        return false;
    }();
    return loaded;
}

Theme::Mode Theme::modeFromPreference(int value) {
    switch (value) {
    case 1:
        return Mode::Light;
    case 2:
        return Mode::Dark;
    default:
        return Mode::System;
    }
}

void Theme::setMode(Mode mode) {
    if (m_mode == mode)
        return;
    // Stored before the signal, because bindings read the new mode while it is being emitted.
    m_mode = mode;
    Q_EMIT changed();
}

// Lightness runs from 0 to 255, so 128 is the middle: a window colour of #202020 has 32 and counts
// as dark.
bool Theme::systemPrefersDark() {
    // Qt 6.4 has no colour-scheme hint; a dark system palette is the best signal there is.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool Theme::isDark() const {
    switch (m_mode) {
    case Mode::Light:
        return false;
    case Mode::Dark:
        return true;
    case Mode::System:
        break;
    }
    return systemPrefersDark();
}

ColorScheme* Theme::scheme() const {
    return isDark() ? m_dark : m_light;
}
AppColors* Theme::appColors() const {
    return isDark() ? m_darkColors : m_lightColors;
}
QColor Theme::anchoredPanelBackground() const {
    // The qm:: is needed: without it the name would find this method, which hides the free
    // function.
    return qm::anchoredPanelBackground(*scheme());
}
QColor Theme::contentBodyForeground() const {
    return qm::contentBodyForeground(*scheme());
}

} // namespace qm
