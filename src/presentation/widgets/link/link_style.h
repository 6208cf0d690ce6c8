/*
 * Publishes a fixed set of sizes and colours to QML as properties of one singleton. Each public
 * field backs the property of the same name through MEMBER, so a value is changed at its
 * initialiser. CONSTANT means there is no change signal: a binding that has read a value is not
 * told if C++ code assigns the field later, so the fields have to stay as initialised.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qm {

// The measures and fixed colours of link rows, icons and badges (the theme holds everything else).
class LinkStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Badges and chips.
    Q_PROPERTY(int badgeHeight MEMBER badgeHeight CONSTANT)
    Q_PROPERTY(int badgeFontSize MEMBER badgeFontSize CONSTANT)
    Q_PROPERTY(int badgeRadius MEMBER badgeRadius CONSTANT)
    Q_PROPERTY(int badgeGlyphSize MEMBER badgeGlyphSize CONSTANT)
    Q_PROPERTY(int badgeGap MEMBER badgeGap CONSTANT)
    Q_PROPERTY(int avatarSize MEMBER avatarSize CONSTANT)
    Q_PROPERTY(int avatarFontSize MEMBER avatarFontSize CONSTANT)
    Q_PROPERTY(int dotSize MEMBER dotSize CONSTANT)
    Q_PROPERTY(int keyIconSize MEMBER keyIconSize CONSTANT)
    // The card.
    Q_PROPERTY(int iconSize MEMBER iconSize CONSTANT)
    Q_PROPERTY(int metaFontSize MEMBER metaFontSize CONSTANT)
    Q_PROPERTY(int bannerHeight MEMBER bannerHeight CONSTANT)
    Q_PROPERTY(int bannerIconSize MEMBER bannerIconSize CONSTANT)
    Q_PROPERTY(int rowPadding MEMBER rowPadding CONSTANT)
    Q_PROPERTY(double letterScale MEMBER letterScale CONSTANT)
    Q_PROPERTY(double brandMarkScale MEMBER brandMarkScale CONSTANT)
    // The drawn brand marks: the YouTube red, TikTok's two offset colours, and each brand's circle.
    Q_PROPERTY(QColor youtubeRed MEMBER youtubeRed CONSTANT)
    Q_PROPERTY(QColor tiktokCyan MEMBER tiktokCyan CONSTANT)
    Q_PROPERTY(QColor tiktokPink MEMBER tiktokPink CONSTANT)
    Q_PROPERTY(QColor youtubeBackgroundLight MEMBER youtubeBackgroundLight CONSTANT)
    Q_PROPERTY(QColor youtubeBackgroundDark MEMBER youtubeBackgroundDark CONSTANT)
    Q_PROPERTY(QColor youtubeMarkLight MEMBER youtubeMarkLight CONSTANT)
    Q_PROPERTY(QColor youtubeMarkDark MEMBER youtubeMarkDark CONSTANT)
    Q_PROPERTY(QColor tiktokBackgroundLight MEMBER tiktokBackgroundLight CONSTANT)
    Q_PROPERTY(QColor tiktokBackgroundDark MEMBER tiktokBackgroundDark CONSTANT)
    Q_PROPERTY(QColor tiktokMarkLight MEMBER tiktokMarkLight CONSTANT)
    Q_PROPERTY(QColor tiktokMarkDark MEMBER tiktokMarkDark CONSTANT)
public:
    explicit LinkStyle(QObject* parent = nullptr) : QObject(parent) {}

    int badgeHeight = 20;
    int badgeFontSize = 10;
    // Less than half of badgeHeight: at a height of 20, a radius of 6 leaves 20 - 2 * 6 = 8
    // straight on each side.
    int badgeRadius = 6;
    int badgeGlyphSize = 11;
    int badgeGap = 4;
    // Equal to badgeHeight but not tied to it; changing one leaves the other as it is.
    int avatarSize = 20;
    int avatarFontSize = 9;
    int dotSize = 8;
    int keyIconSize = 11;
    int iconSize = 32;
    int metaFontSize = 10;
    int bannerHeight = 100;
    int bannerIconSize = 36;
    int rowPadding = 12;
    double letterScale = 0.41;
    double brandMarkScale = 0.56;
    // Colours given as three numbers are opaque, because QColor's alpha defaults to 255.
    QColor youtubeRed{0xFF, 0x00, 0x00};
    QColor tiktokCyan{0x25, 0xF4, 0xEE};
    QColor tiktokPink{0xFE, 0x2C, 0x55};
    QColor youtubeBackgroundLight{0xFF, 0xEB, 0xEB};
    QColor youtubeBackgroundDark{0x3A, 0x14, 0x14};
    // The same red as youtubeRed, written out again, so a new shade has to be entered in both to
    // keep them equal.
    QColor youtubeMarkLight{0xFF, 0x00, 0x00};
    QColor youtubeMarkDark{0xFF, 0x4E, 0x45};
    QColor tiktokBackgroundLight{0x11, 0x11, 0x11};
    QColor tiktokBackgroundDark{0x00, 0x00, 0x00};
    // White in both variants, which stands out against either of the dark backgrounds above.
    QColor tiktokMarkLight{0xFF, 0xFF, 0xFF};
    QColor tiktokMarkDark{0xFF, 0xFF, 0xFF};
};

} // namespace qm
