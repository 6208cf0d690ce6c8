#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace qm {

// The colour roles of one theme; every colour is given explicitly (nothing is derived from a seed).
class ColorScheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from Theme.scheme")
    // clang-format off
#define QM_ROLE(name) Q_PROPERTY(QColor name MEMBER name CONSTANT)
    Q_PROPERTY(bool dark MEMBER dark CONSTANT)
    QM_ROLE(primary)
    QM_ROLE(onPrimary)
    QM_ROLE(primaryContainer)
    QM_ROLE(onPrimaryContainer)
    QM_ROLE(secondary)
    QM_ROLE(onSecondary)
    QM_ROLE(secondaryContainer)
    QM_ROLE(onSecondaryContainer)
    QM_ROLE(tertiary)
    QM_ROLE(onTertiary)
    QM_ROLE(tertiaryContainer)
    QM_ROLE(onTertiaryContainer)
    QM_ROLE(error)
    QM_ROLE(onError)
    QM_ROLE(errorContainer)
    QM_ROLE(onErrorContainer)
    QM_ROLE(surface)
    QM_ROLE(onSurface)
    QM_ROLE(surfaceContainerLowest)
    QM_ROLE(surfaceContainerLow)
    QM_ROLE(surfaceContainer)
    QM_ROLE(surfaceContainerHigh)
    QM_ROLE(surfaceContainerHighest)
    QM_ROLE(onSurfaceVariant)
    QM_ROLE(outline)
    QM_ROLE(outlineVariant)
    QM_ROLE(shadow)
    QM_ROLE(scrim)
    QM_ROLE(inverseSurface)
    QM_ROLE(onInverseSurface)
    QM_ROLE(inversePrimary)
#undef QM_ROLE
    // clang-format on
public:
    explicit ColorScheme(QObject* parent = nullptr) : QObject(parent) {}
    static ColorScheme* makeLight(QObject* parent = nullptr);
    static ColorScheme* makeDark(QObject* parent = nullptr);

    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
        surfaceContainerHigh, surfaceContainerHighest;
    QColor onSurfaceVariant, outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary;
};

// The nine extra application colours. lerp() lets the frame animate between the two themes.
class AppColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from Theme.appColors")
    Q_PROPERTY(QColor mutedText MEMBER mutedText CONSTANT)
    Q_PROPERTY(QColor faintText MEMBER faintText CONSTANT)
    Q_PROPERTY(QColor accentSurface MEMBER accentSurface CONSTANT)
    Q_PROPERTY(QColor accentText MEMBER accentText CONSTANT)
    Q_PROPERTY(QColor chipBackground MEMBER chipBackground CONSTANT)
    Q_PROPERTY(QColor chipText MEMBER chipText CONSTANT)
    Q_PROPERTY(QColor success MEMBER success CONSTANT)
    Q_PROPERTY(QColor warning MEMBER warning CONSTANT)
    Q_PROPERTY(QColor inactive MEMBER inactive CONSTANT)
public:
    explicit AppColors(QObject* parent = nullptr) : QObject(parent) {}
    static AppColors* makeLight(QObject* parent = nullptr);
    static AppColors* makeDark(QObject* parent = nullptr);

    // Every colour interpolated towards `other` at t, as a new object the caller owns.
    std::unique_ptr<AppColors> lerped(const AppColors& other, qreal t) const;
    // For QML: the interpolation as a new object owned by the JavaScript engine (collected once unreferenced,
    // so an animation that asks every frame leaves nothing behind); another kind of object gives this one
    // back unchanged.
    Q_INVOKABLE QObject* lerp(QObject* other, qreal t);

    QColor mutedText, faintText, accentSurface, accentText, chipBackground, chipText, success, warning,
        inactive;
};

// Surface container high for a light scheme, low for a dark one.
QColor anchoredPanelBackground(const ColorScheme& scheme);
// 62 % of the way from on-surface-variant to on-surface.
QColor contentBodyForeground(const ColorScheme& scheme);
// Linear interpolation of each ARGB channel.
QColor lerpColor(const QColor& a, const QColor& b, qreal t);

} // namespace qm
