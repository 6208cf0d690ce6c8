// The detail page's hero: the type badge over the picture, the category, the dates, the favourite, and the
// translation (the translate control, the language chip, the "translated from" line), plus whether the
// page offers its more menu.
#include "presentation/view_models/link_detail/link_detail_view_model.h"

#include "core/utils/display_text.h"
#include "domain/entities/link_entity.h"
#include "presentation/state/current_user.h"
#include "presentation/state/detail_translation.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/view_models/link_detail/link_detail_page_helpers.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/unistr.h>

using namespace Qt::Literals::StringLiterals;

namespace qm {

using link_detail::texts;
using link_detail::trimmedOr;

namespace {

// An invalid date gives an empty text. The time is turned to local time first: 13:07 UTC on 5
// March 2024 reads "05.03.2024 14:07" one hour east of UTC. The pattern is fixed, so the day comes
// first in every language.
QString formatDetailDate(const QDateTime& when) {
    if (!when.isValid())
        return {};
    return QLocale(L10n::instance().localeName()).toString(when.toLocalTime(), u"dd.MM.yyyy HH:mm"_s);
}

} // namespace

// Without a link this answers Mode::Link. That shows no open button by itself, because
// showOpenButton() then also asks for an address, and url() is empty too.
LinkDetailViewModel::Mode LinkDetailViewModel::mode() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? detectMode(*link) : Mode::Link;
}

// Empty when there is no link, no category or no category state, and also when the id is not in
// the list at the moment.
QString LinkDetailViewModel::categoryName() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link || !link->categoryId() || !m_deps.categories)
        return {};
    for (const CategoryEntity& category : m_deps.categories->categories()) {
        if (category.id() == *link->categoryId())
            return category.name();
    }
    return {};
}

bool LinkDetailViewModel::isFavorite() const {
    const std::optional<LinkEntity> link = storedLink();
    return link && link->isFavorite();
}

namespace {

// The color is 0xAARRGGBB, alpha first: 0x99DC2626 is red 220, green 38, blue 38 at alpha 153 of
// 255, or 60 percent. The brand stays empty for the types that leave it out.
struct TypeBadge {
    QString icon;
    QString label;
    QRgb color;
    QString brand;
};

// The first match wins, so the order is the rule. Document and image types are settled before the
// address is looked at, and the known sites come before the general video type: a "video" with a
// YouTube address gets the YouTube badge, a PDF with the same address stays a PDF.
TypeBadge typeBadgeOf(const LinkEntity& link) {
    const QString type = link.sourceType();
    if (type == u"document_pdf")
        return {u"picture_as_pdf"_s, texts().typeLabelPdf(), 0x99DC2626};
    if (type == u"document_text")
        return {u"description"_s, texts().detailTypeText(), 0x66000000};
    if (type == u"document_markdown")
        return {u"code"_s, texts().typeLabelMarkdown(), 0x66000000};
    if (type == u"image")
        return {u"image"_s, texts().typeLabelPicture(), 0x66000000};
    // Lower-cased because the searches below are case-sensitive. They look for a part of the
    // address, so a subdomain such as "m.youtube.com" matches as well.
    const QString url = link.url().value_or(QString()).toLower();
    // A stored file without an address counts as a picture. With an address the decision is left
    // to the tests below.
    if (!link.localMediaPath().value_or(QString()).isEmpty() && url.isEmpty())
        return {u"image"_s, texts().typeLabelPicture(), 0x66000000};
    if (url.contains(u"youtube.com"_s) || url.contains(u"youtu.be"_s))
        return {u"smart_display"_s, texts().typeLabelYoutube(), 0x99FF0000, u"youtube"_s};
    if (url.contains(u"tiktok.com"_s) || url.contains(u"vm.tiktok"_s))
        return {u"music_note"_s, texts().typeLabelTiktok(), 0x99010101, u"tiktok"_s};
    if (type == u"video" || url.contains(u"vimeo.com"_s))
        return {u"play_arrow"_s, texts().typeLabelVideo(), 0x66000000};
    return {u"link"_s, texts().typeLabelLink(), 0x66000000};
}

} // namespace

// This and the next three getters each build the whole badge from the stored link and take one
// field, so label, icon, brand and color always follow the same branch.
QString LinkDetailViewModel::typeLabel() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? typeBadgeOf(*link).label : QString();
}

QString LinkDetailViewModel::typeIcon() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? typeBadgeOf(*link).icon : QString();
}

QString LinkDetailViewModel::typeBrand() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? typeBadgeOf(*link).brand : QString();
}

QColor LinkDetailViewModel::typeColor() const {
    const std::optional<LinkEntity> link = storedLink();
    // fromRgba keeps the alpha. Building a QColor straight from the number would make the badge
    // opaque.
    return link ? QColor::fromRgba(typeBadgeOf(*link).color) : QColor();
}

QString LinkDetailViewModel::createdText() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? formatDetailDate(link->createdAt()) : QString();
}

QString LinkDetailViewModel::updatedText() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? formatDetailDate(link->updatedAt()) : QString();
}

// Names a language in the interface language and falls back to the trimmed code whenever ICU has
// no answer: "pt_BR" becomes the tag "pt-BR" and, in English, "Portuguese (Brazil)". Only a blank
// code gives an empty text.
QString LinkDetailViewModel::languageDisplayName(const QString& code, const QString& interfaceLocale) {
    // Language tags are joined by hyphens, so underscores are replaced first. The bytes need a
    // name of their own because ICU is given a pointer into them.
    const QByteArray tag = code.trimmed().replace(u'_', u'-').toLatin1();
    if (tag.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale language = icu::Locale::forLanguageTag(tag.constData(), status);
    if (U_FAILURE(status) || language.isBogus() || QByteArray(language.getLanguage()).isEmpty())
        return code.trimmed();
    const icu::Locale interface(interfaceLocale.toLatin1().constData());
    const auto text = [](const icu::UnicodeString& name) {
        // Both sides hold UTF-16, so the units are copied as they are. The length is passed
        // because ICU's buffer need not end in a null.
        return QString(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
    };
    // ICU gives the code back for a language it has no name for.
    icu::UnicodeString languageName;
    language.getDisplayLanguage(interface, languageName);
    // The language alone is compared, not the full name. For an unnamed "xx-DE" the full name
    // would still contain the country and differ from the code, while the language part comes back
    // as "xx" and reveals the gap.
    if (text(languageName).compare(QString::fromLatin1(language.getLanguage()), Qt::CaseInsensitive) == 0)
        return code.trimmed();
    icu::UnicodeString name;
    language.getDisplayName(interface, name);
    const QString shown = text(name);
    return shown.isEmpty() ? code.trimmed() : shown;
}

QString LinkDetailViewModel::translatedFrom() const {
    if (!isShowingTranslation())
        return {};
    const QString language = trimmedOr(m_deps.state->translation().state().sourceLanguage);
    return language.isEmpty() ? QString()
                              : texts().detailTranslatedFrom(languageDisplayName(language, L10n::instance().localeName()));
}

// True exactly when showMoreMenu() would have an entry to show.
bool LinkDetailViewModel::hasMenu() const {
    return canReProcess() || !url().isEmpty();
}

bool LinkDetailViewModel::showTranslate() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        return false;
    // Without a user state the person counts as a guest.
    const bool guest = !m_deps.user || m_deps.user->isGuest();
    return showTranslationControl(contentLocale(), link->contentLanguage(), guest);
}

bool LinkDetailViewModel::isTranslating() const {
    return m_deps.state->translation().state().isLoading;
}

// The switch alone is not enough: the translation must carry the hash of the link's present body.
// When the body changes the hashes differ, and the page falls back to the original instead of
// showing a translation of older text. The "translated from" line, the language chip and the
// reader's choice of text rest on this.
bool LinkDetailViewModel::isShowingTranslation() const {
    const std::optional<LinkEntity> link = storedLink();
    const DetailTranslation& translation = m_deps.state->translation().state();
    return link && translation.showTranslated && translation.bodyHash == link->bodyHash();
}

QString LinkDetailViewModel::languageChip() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        return {};
    return detailLanguageChipCode(contentLocale(), link->contentLanguage(), isShowingTranslation())
        .value_or(QString());
}

} // namespace qm
