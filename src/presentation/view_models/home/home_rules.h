#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace qm {

struct LinkFilter;
struct LinkSort;

// The home screen's small rules, free of state so each is tested alone.
namespace home {

// Search and quick-filter fields take at most this many characters.
inline constexpr int kMaxSearchLength = 200;
// The clipboard offer withdraws itself after this long.
inline constexpr int kClipboardOfferMs = 8000;

QString cutSearchText(const QString& text);

// The app bar's filter dot: anything but no filter, no private-only flag and newest first (the files-only
// flag does not count).
bool filtersChanged(const LinkFilter& filter, bool privateOnly, const LinkSort& sort);
// "All" is selected only with no filter and neither flag.
bool allSelected(const LinkFilter& filter, bool privateOnly, bool filesOnly);

// The clipboard offer's preview: the URL when there is one, else the text when it has at most 60
// characters, else its first 57 and "...".
QString clipboardPreview(const std::optional<QString>& url, const QString& rawText);
// The local file that a copied document or image text names, as a drop of that file hands it to the intake:
// a "file:" address of this machine or an absolute path ("~/" counts as the home folder), naming a readable
// regular file. None for anything else (a relative name, another host, a missing or unreadable file).
std::optional<QString> clipboardFilePath(const QString& rawText);

// The download page in the user's language (see the update banner): an address whose path ends in the
// segment "apps" becomes "/<lang>/apps" without a "lang" query; any other gets "lang=<lang>" unless it has
// one. None for an address that is no web address.
std::optional<QUrl> localizedAppsDownloadUrl(const QString& address, const QString& lang);
// "<site>/<code>/journal/release-notes", the code being en, de, fr, it or es (else en).
QUrl releaseNotesUri(const QString& siteRoot, const QString& languageCode);
// "<site>/de/help/share" for German, else "<site>/en/help/share".
QUrl shareHelpPageUri(const QString& siteRoot, const QString& languageCode);
// The product's web site root (a setting: the environment value WEBSITE_URL, else the built-in one).
QString websiteRoot();
// True for a store address the update action may open: https with a host, nothing else.
bool isOpenableStoreUrl(const QString& address);

// A category chip's label: the name, and " (count)" when the count is at least 1.
QString categoryChipLabel(const QString& name, int linkCount);
// The tag cloud's font size: 12 + 5 × count ÷ max when max is above 0, else 12.
double tagCloudFontSize(int linkCount, int maxCount);

} // namespace home
} // namespace qm
