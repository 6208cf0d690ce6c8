#pragma once

#include "app/theme/component_themes.h"

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qm {

class AppColors;
class ColorScheme;
class Typography;

// The application's look for QML: the light and dark colour schemes with their application colours, the type
// scale, the component themes (how cards, inputs, chips, snack bars and the other controls look) and the
// theme mode. Material controls take their colours from here (App.qml maps the roles); the themed controls of
// app/theme (AppCard, AppTextField, ...) take their shapes and colours from the component themes.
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
    // The display serif of the application name and the team flow's headings.
    Q_PROPERTY(QString serifFamily READ serifFamily CONSTANT)
    // URLs and ids.
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    // The icon font, drawn by ligature name (Icon.qml).
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)
    // The 4 px grid: page margins, gaps between cards, list rows.
    Q_PROPERTY(int gridUnit READ gridUnit CONSTANT)
    Q_PROPERTY(int pageMargin READ pageMargin CONSTANT)
    Q_PROPERTY(int gap READ gap CONSTANT)
    Q_PROPERTY(int readableWidth READ readableWidth CONSTANT)
    // The cross-fade between a screen's loading, failure, empty and content views.
    Q_PROPERTY(int crossFadeMs READ crossFadeMs CONSTANT)
    Q_PROPERTY(QColor anchoredPanelBackground READ anchoredPanelBackground NOTIFY changed)
    Q_PROPERTY(QColor contentBodyForeground READ contentBodyForeground NOTIFY changed)
    Q_PROPERTY(int animationMs READ animationMs CONSTANT)
#define QM_COMPONENT(name) Q_PROPERTY(QVariantMap name READ name NOTIFY changed)
    QM_COMPONENT(appBar)
    QM_COMPONENT(card)
    QM_COMPONENT(floatingActionButton)
    QM_COMPONENT(input)
    QM_COMPONENT(elevatedButton)
    QM_COMPONENT(listTile)
    QM_COMPONENT(chip)
    QM_COMPONENT(bottomSheet)
    QM_COMPONENT(dialog)
    QM_COMPONENT(searchBar)
    QM_COMPONENT(navigationBar)
    QM_COMPONENT(divider)
    QM_COMPONENT(snackBar)
    QM_COMPONENT(switchTheme)
#undef QM_COMPONENT
public:
    enum class Mode { System, Light, Dark };
    Q_ENUM(Mode)

    static Theme& instance();
    static Theme* create(QQmlEngine*, QJSEngine*);

    // "Inter" when the system has it, else a fixed family so every machine renders the same.
    static QString fontFamily();
    static inline const QString fallbackFontFamily = QStringLiteral("DejaVu Sans");
    // A packaged serif ("EB Garamond"), else the fixed fallback serif.
    static QString serifFamily();
    static QString monoFamily();
    static QString iconFamily() { return QStringLiteral("Material Icons"); }
    // Loads the icon font from its installed file once; false (and a log line) when it is missing.
    static bool loadIconFont();
    static int gridUnit() { return 4; }
    static int pageMargin() { return 24; }
    static int gap() { return 12; }
    static int readableWidth() { return 800; }
    static int crossFadeMs() { return 300; }
    // The stored preference "themeMode": 1 light, 2 dark, anything else the system's.
    static Mode modeFromPreference(int value);

    Mode mode() const {
        return m_mode;
    }
    void setMode(Mode mode);
    bool isDark() const;
    ColorScheme* scheme() const;
    AppColors* appColors() const;
    ColorScheme* lightScheme() const {
        return m_light;
    }
    Typography* type() const {
        return m_type;
    }
    QColor anchoredPanelBackground() const;
    QColor contentBodyForeground() const;
    int animationMs() const {
        return 200;
    }

    // The component themes of the current mode.
    const ComponentThemes& components() const {
        return isDark() ? m_darkComponents : m_lightComponents;
    }
    QVariantMap appBar() const {
        return components().appBar;
    }
    QVariantMap card() const {
        return components().card;
    }
    QVariantMap floatingActionButton() const {
        return components().floatingActionButton;
    }
    QVariantMap input() const {
        return components().input;
    }
    QVariantMap elevatedButton() const {
        return components().elevatedButton;
    }
    QVariantMap listTile() const {
        return components().listTile;
    }
    QVariantMap chip() const {
        return components().chip;
    }
    QVariantMap bottomSheet() const {
        return components().bottomSheet;
    }
    QVariantMap dialog() const {
        return components().dialog;
    }
    QVariantMap searchBar() const {
        return components().searchBar;
    }
    QVariantMap navigationBar() const {
        return components().navigationBar;
    }
    QVariantMap divider() const {
        return components().divider;
    }
    QVariantMap snackBar() const {
        return components().snackBar;
    }
    QVariantMap switchTheme() const {
        return components().switchTheme;
    }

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
    ComponentThemes m_lightComponents;
    ComponentThemes m_darkComponents;
};

} // namespace qm
