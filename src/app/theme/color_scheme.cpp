/*
 * Holds the colour tables of the light and dark themes and the arithmetic that blends colours. The
 * make functions fill a new object role by role; a role they leave out stays an invalid QColor,
 * which the two helper functions at the end replace with a surface colour. Blending goes through
 * lerpColor, both for a whole AppColors set and for the body text colour.
 */
#include "app/theme/color_scheme.h"

#include <QJSEngine>

namespace qm {

namespace {
// Takes 0xAARRGGBB and keeps the alpha byte; the QColor constructor for a QRgb would ignore it and
// make the colour opaque.
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}
// Set up during static initialisation, so the make functions must not run from another source
// file's static initialiser, where these may still be unset.
const QColor kWhite = argb(0xFFFFFFFF);
const QColor kBlack = argb(0xFF000000);
} // namespace

// Each call makes a new object, owned by the parent or, without one, by the caller. The properties
// are CONSTANT, so all roles are filled before the object is handed out.
ColorScheme* ColorScheme::makeLight(QObject* parent) {
    auto* s = new ColorScheme(parent);
    s->dark = false;
    s->primary = argb(0xFF2563EB), s->onPrimary = kWhite;
    s->primaryContainer = argb(0xFFDBEAFE), s->onPrimaryContainer = argb(0xFF1E3A5F);
    s->secondary = argb(0xFF475569), s->onSecondary = kWhite;
    s->secondaryContainer = argb(0xFFE2E8F0), s->onSecondaryContainer = argb(0xFF1E293B);
    s->tertiary = argb(0xFFB45309), s->onTertiary = kWhite;
    s->tertiaryContainer = argb(0xFFFEF3C7), s->onTertiaryContainer = argb(0xFF78350F);
    s->error = argb(0xFFB91C1C), s->onError = kWhite;
    s->errorContainer = argb(0xFFFEE2E2), s->onErrorContainer = argb(0xFF991B1B);
    s->surface = argb(0xFFF8FAFC), s->onSurface = argb(0xFF1E293B);
    // The three lower containers are pure white and stand out from the slightly grey surface; only
    // the high ones are darker than it.
    s->surfaceContainerLowest = kWhite, s->surfaceContainerLow = kWhite, s->surfaceContainer = kWhite;
    s->surfaceContainerHigh = argb(0xFFF1F5F9), s->surfaceContainerHighest = argb(0xFFE2E8F0);
    s->onSurfaceVariant = argb(0xFF5D6B80);
    s->outline = argb(0xFFCBD5E1), s->outlineVariant = argb(0xFFE2E8F0);
    s->shadow = kBlack, s->scrim = kBlack;
    s->inverseSurface = argb(0xFF1E293B), s->onInverseSurface = argb(0xFFF1F5F9);
    s->inversePrimary = argb(0xFF93C5FD);
    return s;
}

ColorScheme* ColorScheme::makeDark(QObject* parent) {
    auto* s = new ColorScheme(parent);
    s->dark = true;
    s->primary = argb(0xFF60A5FA), s->onPrimary = argb(0xFF1E293B);
    s->primaryContainer = argb(0xFF1E3A5F), s->onPrimaryContainer = argb(0xFFBFDBFE);
    s->secondary = argb(0xFF94A3B8), s->onSecondary = argb(0xFF1E293B);
    s->secondaryContainer = argb(0xFF334155), s->onSecondaryContainer = argb(0xFFCBD5E1);
    s->tertiary = argb(0xFFFBBF24), s->onTertiary = argb(0xFF422006);
    s->tertiaryContainer = argb(0xFF78350F), s->onTertiaryContainer = argb(0xFFFDE68A);
    s->error = argb(0xFFF87171), s->onError = argb(0xFF450A0A);
    s->errorContainer = argb(0xFF7F1D1D), s->onErrorContainer = argb(0xFFFECACA);
    s->surface = argb(0xFF111827), s->onSurface = argb(0xFFE2E8F0);
    // Here the order runs the other way from the light scheme: the lowest container is darker than
    // the surface and the higher ones get lighter.
    s->surfaceContainerLowest = argb(0xFF0C1220), s->surfaceContainerLow = argb(0xFF1E293B);
    s->surfaceContainer = argb(0xFF1E293B);
    s->surfaceContainerHigh = argb(0xFF283548), s->surfaceContainerHighest = argb(0xFF334155);
    s->onSurfaceVariant = argb(0xFF94A3B8);
    s->outline = argb(0xFF334155), s->outlineVariant = argb(0xFF1E293B);
    s->shadow = kBlack, s->scrim = kBlack;
    s->inverseSurface = argb(0xFFE2E8F0), s->onInverseSurface = argb(0xFF1E293B);
    s->inversePrimary = argb(0xFF1D4ED8);
    return s;
}

AppColors* AppColors::makeLight(QObject* parent) {
    auto* c = new AppColors(parent);
    c->mutedText = argb(0xFF5D6B80), c->faintText = argb(0xFFCBD5E1), c->accentSurface = argb(0xFFDBEAFE);
    c->accentText = argb(0xFF1D4ED8), c->chipBackground = argb(0xFFF1F5F9), c->chipText = argb(0xFF5D6B80);
    c->success = argb(0xFF15803D), c->warning = argb(0xFFD97706), c->inactive = argb(0xFF94A3B8);
    return c;
}

AppColors* AppColors::makeDark(QObject* parent) {
    auto* c = new AppColors(parent);
    c->mutedText = argb(0xFF94A3B8), c->faintText = argb(0xFF475569), c->accentSurface = argb(0xFF1E3A5F);
    c->accentText = argb(0xFF60A5FA), c->chipBackground = argb(0xFF334155), c->chipText = argb(0xFFB4C0D0);
    c->success = argb(0xFF4ADE80), c->warning = argb(0xFFFBBF24), c->inactive = argb(0xFF475569);
    return c;
}

// t is not limited, but each channel is, so an overshooting animation still gives a valid colour.
// Halfway from 93 to 148 is 120.5, which rounds to 121. An unset colour counts as opaque black.
QColor lerpColor(const QColor& a, const QColor& b, qreal t) {
    const auto mix = [t](int x, int y) { return qBound(0, qRound(x + (y - x) * t), 255); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

// The colours are listed by hand: one added to the class must be added here as well, or it stays
// invalid in every blended set.
std::unique_ptr<AppColors> AppColors::lerped(const AppColors& o, qreal t) const {
    auto c = std::make_unique<AppColors>();
    c->mutedText = lerpColor(mutedText, o.mutedText, t);
    c->faintText = lerpColor(faintText, o.faintText, t);
    c->accentSurface = lerpColor(accentSurface, o.accentSurface, t);
    c->accentText = lerpColor(accentText, o.accentText, t);
    c->chipBackground = lerpColor(chipBackground, o.chipBackground, t);
    c->chipText = lerpColor(chipText, o.chipText, t);
    c->success = lerpColor(success, o.success, t);
    c->warning = lerpColor(warning, o.warning, t);
    c->inactive = lerpColor(inactive, o.inactive, t);
    return c;
}

QObject* AppColors::lerp(QObject* other, qreal t) {
    // The cast also gives null for a null argument, so that case returns this object too.
    auto* o = qobject_cast<AppColors*>(other);
    if (!o)
        return this;
    // Made without a parent, since the engine does not collect an object that has one; release()
    // hands over the only owning pointer.
    AppColors* c = lerped(*o, t).release();
    QJSEngine::setObjectOwnership(c, QJSEngine::JavaScriptOwnership);
    return c;
}

QColor anchoredPanelBackground(const ColorScheme& scheme) {
    const QColor c = scheme.dark ? scheme.surfaceContainerLow : scheme.surfaceContainerHigh;
    return c.isValid() ? c : scheme.surface;
}

QColor contentBodyForeground(const ColorScheme& scheme) {
    // With the variant unset both ends are the same colour, so the blend gives on surface itself.
    // In the light scheme red goes from 93 towards 30: 93 - 63 * 0.62 = 53.94, so 54.
    const QColor from = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
    return lerpColor(from, scheme.onSurface, 0.62);
}

} // namespace qm
