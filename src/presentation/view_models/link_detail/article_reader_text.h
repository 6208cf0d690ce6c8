#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace qm {

class LinkEntity;

// The text rules of reading a link aloud: which text is read, how Markdown becomes speakable text, how it is
// cut into pieces the device engine speaks one after another, and the speed steps.
namespace article_reader {

// Pieces are at most this long; a cut falls on the last blank before the limit when that blank lies more
// than kSoftCutMinimum characters into the piece, else the piece is cut hard at the limit.
inline constexpr int kChunkLimit = 700;
inline constexpr int kSoftCutMinimum = 200;
// A description shorter than this is not worth reading; the summary is read instead.
inline constexpr int kMinDescriptionLength = 40;

// Markdown reduced to the words a voice should say: code, images and markup characters become blanks,
// links keep their text, white space collapses.
QString plainSpeech(const QString& markdown);

// The text read aloud for a link (plain speech), or none: files are not read; a description of at least
// 40 characters is, else a non-empty summary.
std::optional<QString> articleReaderScript(const LinkEntity& link);

// The script cut into trimmed, non-empty pieces in reading order.
QStringList splitSpeechChunks(const QString& script);

// The step (of the read-aloud speeds, ttsSpeeds()) one up (+1) or down (-1) from the current speed, clamped
// to the steps; a speed that is not a step counts as below the first one.
double bumpSpeed(double current, int delta);
// "1.0×", "0.75×", "1.5×".
QString speedLabel(double speed);
// The step closest to `speed` (ties to the smaller one); not a number gives the first step.
double nearestSpeed(double speed);

// Lower-case primary language of a locale tag ("pt_BR" gives "pt"), or the empty text.
QString primaryLanguage(const QString& tag);
// The language whose common words appear most often in the text, else the fallback's primary language,
// else "en".
QString guessSpeechLanguage(const QString& text, const QString& fallback);

// The language the bar speaks in: for a translation the overlay locale's language; else the link's content
// language; else a guess from the text, falling back to the interface locale.
QString articleSpeechLocale(const QString& uiLocale, const LinkEntity& link, const QString& source,
                            const QString& overlayLocale = {});

// The speech-cache fingerprint of a text without a body hash: a 31-bit FNV-1a over its UTF-16 code units,
// in lower-case hexadecimal.
QString scriptHash(const QString& script);

} // namespace article_reader
} // namespace qm
