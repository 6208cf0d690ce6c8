#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cmath>

namespace qm {

// The fixed look of the link detail page that the shared theme has no role for: the hero's blue gradient
// and its overlay buttons (the same in both themes), and the page's text sizes in pixels.
class DetailStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor heroBottomLeft MEMBER heroBottomLeft CONSTANT)
    Q_PROPERTY(QColor heroMiddle MEMBER heroMiddle CONSTANT)
    Q_PROPERTY(QColor heroTopRight MEMBER heroTopRight CONSTANT)
    Q_PROPERTY(QColor onHero MEMBER onHero CONSTANT)
    Q_PROPERTY(QColor overlayButton MEMBER overlayButton CONSTANT)
    Q_PROPERTY(QColor overlaySlate MEMBER overlaySlate CONSTANT)
    Q_PROPERTY(QColor overlaySelected MEMBER overlaySelected CONSTANT)
    Q_PROPERTY(QColor cover MEMBER cover CONSTANT)
    Q_PROPERTY(int categorySize MEMBER categorySize CONSTANT)
    Q_PROPERTY(int titleSize MEMBER titleSize CONSTANT)
    Q_PROPERTY(int bodySize MEMBER bodySize CONSTANT)
    Q_PROPERTY(int smallSize MEMBER smallSize CONSTANT)
    Q_PROPERTY(int sectionLabelSize MEMBER sectionLabelSize CONSTANT)
    Q_PROPERTY(int sourceSize MEMBER sourceSize CONSTANT)
    Q_PROPERTY(int badgeRadius MEMBER badgeRadius CONSTANT)
    Q_PROPERTY(int buttonRadius MEMBER buttonRadius CONSTANT)
    Q_PROPERTY(int boxRadius MEMBER boxRadius CONSTANT)
    Q_PROPERTY(int thumbnailRadius MEMBER thumbnailRadius CONSTANT)
    Q_PROPERTY(int overlayRadius MEMBER overlayRadius CONSTANT)
    Q_PROPERTY(int iconSize MEMBER iconSize CONSTANT)
public:
    using QObject::QObject;

    // Whether a background is dark enough to need light text on it (by its relative luminance).
    Q_INVOKABLE static bool isDark(const QColor& background) {
        auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        const double luminance = 0.2126 * linear(background.redF()) + 0.7152 * linear(background.greenF()) +
                                 0.0722 * linear(background.blueF());
        return (luminance + 0.05) * (luminance + 0.05) <= 0.15;
    }

    QColor heroBottomLeft{0x1E, 0x3A, 0x8A};
    QColor heroMiddle{0x25, 0x63, 0xEB};
    QColor heroTopRight{0x81, 0x8C, 0xF8};
    QColor onHero{0xFF, 0xFF, 0xFF};
    QColor overlayButton = QColor::fromRgba(0xCCFFFFFF);
    QColor overlaySlate{0x1E, 0x29, 0x3B};
    QColor overlaySelected{0x25, 0x63, 0xEB};
    // The read-aloud bar's cover: the surface at 94 %, given as its opacity.
    QColor cover = QColor::fromRgbF(0, 0, 0, 0.94);
    int categorySize = 26;
    int titleSize = 22;
    int bodySize = 13;
    int smallSize = 11;
    int sectionLabelSize = 10;
    int sourceSize = 12;
    int badgeRadius = 6;
    int buttonRadius = 10;
    int boxRadius = 8;
    int thumbnailRadius = 12;
    int overlayRadius = 18;
    // The link's round icon beside the title.
    int iconSize = 40;
};

} // namespace qm
