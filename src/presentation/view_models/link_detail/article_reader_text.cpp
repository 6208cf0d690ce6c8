#include "presentation/view_models/link_detail/article_reader_text.h"

#include "core/constants/app_constants.h"
#include "domain/entities/link_entity.h"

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
    int index = -1;
    for (int i = 0; i < int(kSpeedSteps.size()); ++i) {
        if (kSpeedSteps[i] == current)
            index = i;
    }
    const int next = std::clamp(index + delta, 0, int(kSpeedSteps.size()) - 1);
    return next == index ? current : kSpeedSteps[next];
}

QString speedLabel(double speed) {
    QString text = QString::number(speed, 'f', 2);
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text + QChar(0x00D7);
}

double nearestSpeed(double speed) {
    double best = kSpeedSteps.front();
    if (std::isnan(speed))
        return best;
    for (double step : kSpeedSteps) {
        if (std::abs(step - speed) < std::abs(best - speed))
            best = step;
    }
    return best;
}

QString primaryLanguage(const QString& tag) {
    const QString trimmed = tag.trimmed().toLower();
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    const QStringList parts = trimmed.split(separators, Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.front();
}

QString guessSpeechLanguage(const QString& text, const QString& fallback) {
    struct Words {
        const char* language;
        QStringList words;
    };
    static const QList<Words> table{
        {"de", {u"und"_s, u"der"_s, u"die"_s, u"das"_s, u"nicht"_s, u"ein"_s, u"ist"_s, u"ich"_s}},
        {"en", {u"the"_s, u"and"_s, u"of"_s, u"to"_s, u"in"_s, u"is"_s, u"that"_s}},
        {"fr", {u"les"_s, u"des"_s, u"une"_s, u"est"_s, u"pas"_s, u"dans"_s, u"que"_s}},
        {"it", {u"che"_s, u"non"_s, u"per"_s, u"una"_s, u"del"_s, u"della"_s}},
        {"es", {u"que"_s, u"los"_s, u"las"_s, u"por"_s, u"una"_s, u"del"_s}},
        {"pt", {u"que"_s, u"não"_s, u"uma"_s, u"para"_s, u"com"_s, u"dos"_s}},
        {"nl", {u"het"_s, u"een"_s, u"van"_s, u"niet"_s, u"dat"_s, u"voor"_s}},
    };
    static const QRegularExpression splitter(
        QStringLiteral("[^a-zäöüßàâçéèêëïîôùûüÿœæãõáíóúñ]+"));
    QString answer = primaryLanguage(fallback);
    if (answer.isEmpty())
        answer = QStringLiteral("en");
    QStringList pieces;
    for (const QString& piece : text.toLower().split(splitter, Qt::SkipEmptyParts)) {
        if (piece.size() >= 2)
            pieces.append(piece);
    }
    int best = 0;
    for (const Words& entry : table) {
        int count = 0;
        for (const QString& piece : pieces)
            count += entry.words.contains(piece) ? 1 : 0;
        if (count > best) {
            best = count;
            answer = QString::fromLatin1(entry.language);
        }
    }
    return answer;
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
        h = (h ^ unit.unicode()) * 16777619u;
        h &= 0x7FFFFFFFu;
    }
    return QString::number(h, 16);
}

} // namespace qm::article_reader
