#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qm {

class AppColors;
class ColorScheme;
class Typography;

// The application's look for QML: the light and dark colour schemes with their application colours, the type
// scale and the theme mode. Material 2 controls take their colours from here (App.qml maps the roles).
class Theme : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("app/theme/color_scheme.h")
    Q_MOC_INCLUDE("app/theme/typography.h")
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
    Q_PROPERTY(qm::ColorScheme* scheme READ scheme NOTIFY changed)
    Q_PROPERTY(qm::AppColors* appColors READ appColors NOTIFY changed)
    Q_PROPERTY(qm::ColorScheme* lightScheme READ lightScheme CONSTANT)
    Q_PROPERTY(qm::Typography* type READ type CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QColor anchoredPanelBackground READ anchoredPanelBackground NOTIFY changed)
    Q_PROPERTY(QColor contentBodyForeground READ contentBodyForeground NOTIFY changed)
    Q_PROPERTY(int animationMs READ animationMs CONSTANT)
public:
    enum class Mode { System, Light, Dark };
    Q_ENUM(Mode)

    static Theme& instance();
    static Theme* create(QQmlEngine*, QJSEngine*);

    // "Inter" when the system has it, else a fixed family so every machine renders the same.
    static QString fontFamily();
    static inline const QString fallbackFontFamily = QStringLiteral("DejaVu Sans");
    // The stored preference "themeMode": 1 light, 2 dark, anything else the system's.
    static Mode modeFromPreference(int value);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    bool isDark() const;
    ColorScheme* scheme() const;
    AppColors* appColors() const;
    ColorScheme* lightScheme() const { return m_light; }
    Typography* type() const { return m_type; }
    QColor anchoredPanelBackground() const;
    QColor contentBodyForeground() const;
    int animationMs() const { return 200; }

Q_SIGNALS:
    void changed();

private:
    explicit Theme(QObject* parent = nullptr);
    static bool systemPrefersDark();

    Mode m_mode = Mode::System;
    ColorScheme* m_light;
    ColorScheme* m_dark;
    AppColors* m_lightColors;
    AppColors* m_darkColors;
    Typography* m_type;
};

} // namespace qm
