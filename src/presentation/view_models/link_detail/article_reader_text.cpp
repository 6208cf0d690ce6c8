/*
 * Turns a saved link into speakable text and settles how it is spoken. articleReaderScript picks
 * the description or the summary and passes it through plainSpeech; splitSpeechChunks cuts such a
 * script into pieces. The remaining functions settle the speed step, the language and the
 * fingerprint, leaning on the shared read-aloud settings for the first two. Nothing is kept
 * between calls except the compiled patterns.
 */
#include "presentation/view_models/link_detail/article_reader_text.h"

#include "core/constants/app_constants.h"
#include "domain/entities/link_entity.h"
#include "presentation/view_models/settings/tts_preferences.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace qm::article_reader {

namespace {

bool isFileCapture(const QString& sourceType) {
    return sourceType == u"document_pdf" || sourceType == u"document_text" ||
           sourceType == u"document_markdown" || sourceType == u"image";
}

} // namespace

QString plainSpeech(const QString& markdown) {
    static const QRegularExpression fenced(QStringLiteral("```[\\s\\S]*?```"));
    static const QRegularExpression inlineCode(QStringLiteral("`[^`]+`"));
    static const QRegularExpression image(QStringLiteral("!\\[[^\\]]*\\]\\([^)]*\\)"));
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]*)\\]\\([^)]*\\)"));
    static const QRegularExpression markup(QStringLiteral("[#>*_~]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString text = markdown;
    // Fences go before inline code, whose pattern would otherwise pair the innermost backticks of
    // a fence and leave the others behind. Images go before links, because the link pattern also
    // matches an image without its exclamation mark and would keep the alternative text.
    text.replace(fenced, QStringLiteral(" "));
    text.replace(inlineCode, QStringLiteral(" "));
    text.replace(image, QStringLiteral(" "));
    text.replace(link, QStringLiteral("\\1"));
    text.replace(markup, QStringLiteral(" "));
    text.replace(blanks, QStringLiteral(" "));
    return text.trimmed();
}

std::optional<QString> articleReaderScript(const LinkEntity& link) {
    if (isFileCapture(link.sourceType()))
        return std::nullopt;
    const QString description = link.description().value_or(QString()).trimmed();
    // The length is taken from the trimmed Markdown, before plainSpeech removes anything, so the
    // spoken text can be shorter than the minimum.
    if (description.size() >= kMinDescriptionLength)
        return plainSpeech(description);
    const QString summary = link.contentSummary().value_or(QString()).trimmed();
    if (!summary.isEmpty())
        return plainSpeech(summary);
    return std::nullopt;
}

QStringList splitSpeechChunks(const QString& script) {
    QStringList chunks;
    const qsizetype length = script.size();
    qsizetype start = 0;
    while (start < length) {
        qsizetype end = length;
        const qsizetype limit = start + kChunkLimit;
        if (limit < length) {
            // The last blank at or before the limit (a blank at the limit itself ends the piece there).
            const qsizetype blank = script.lastIndexOf(QLatin1Char(' '), limit);
            // With start 0, a blank at 650 ends the piece there, while one at 150, or none (-1),
            // gives a hard cut at 700. Either way end lies beyond start, so the loop moves on.
            end = blank > start + kSoftCutMinimum ? blank : limit;
        }
        const QString chunk = script.mid(start, end - start).trimmed();
        if (!chunk.isEmpty())
            chunks.append(chunk);
        start = end;
    }
    return chunks;
}

double bumpSpeed(double current, int delta) {
    const QList<double>& steps = ttsSpeeds();
    const int index = int(steps.indexOf(current));
    // An unknown speed has index -1, so both +1 and -1 clamp to index 0 and give the first step.
    const int next = std::clamp(index + delta, 0, int(steps.size()) - 1);
    return next == index ? current : steps.at(next);
}

QString speedLabel(double speed) {
    QString text = QString::number(speed, 'f', 2);
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text + QChar(0x00D7);
}

double nearestSpeed(double speed) {
    return nearestTtsSpeed(speed);
}

// The language rules are the settings' read-aloud rules, so the bar and the settings screen agree.
QString primaryLanguage(const QString& tag) {
    return ttsPrimaryLanguage(tag);
}

QString guessSpeechLanguage(const QString& text, const QString& fallback) {
    return speechLanguageOf(text, fallback);
}

QString articleSpeechLocale(const QString& uiLocale, const LinkEntity& link, const QString& source,
                            const QString& overlayLocale) {
    if (source == u"translation") {
        const QString overlay = primaryLanguage(overlayLocale);
        if (!overlay.isEmpty())
            return overlay;
    }
    const QString content = primaryLanguage(link.contentLanguage().value_or(QString()));
    if (!content.isEmpty())
        return content;
    return guessSpeechLanguage(articleReaderScript(link).value_or(QString()), uiLocale);
}

QString scriptHash(const QString& script) {
    quint32 h = 0x811C9DC5u;
    for (QChar unit : script) {
        // The product wraps modulo 2^32 and the mask then clears the top bit; another seed,
        // multiplier or order of steps would give the same text another fingerprint.
        h = (h ^ unit.unicode()) * 16777619u;
        h &= 0x7FFFFFFFu;
    }
    return QString::number(h, 16);
}

} // namespace qm::article_reader
