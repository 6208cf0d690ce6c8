/*
 * Finds the script elements in the raw bytes of a page, and a JSON object literal in a script's
 * text. allIn hands the page to a ScriptScanner, whose run loop goes from one "<" to the next.
 * Each branch yields the position to go on from, and a construct that is not closed yields the end
 * of the page, which ends the loop. startTag reads one tag with its attributes and steps over
 * content that is plain text. jsonObjectAfter works on decoded text without the scanner and counts
 * the braces outside strings.
 */
#include "data/remote/video/html_script_element.h"

#include <QByteArrayView>

namespace qm {

namespace {

// One pass over the page's text, never a document tree: a tree builder spends time on every level of
// nesting, and a hostile page nests deeply.
class ScriptScanner {
public:
    // Keeps a reference, not a copy, so the page must outlive the scanner; allIn creates and runs
    // it within one expression.
    explicit ScriptScanner(const QByteArray& html) : m_html(html), m_size(html.size()) {}

    QList<HtmlScriptElement> run() {
        QList<HtmlScriptElement> scripts;
        qsizetype i = 0;
        while ((i = m_html.indexOf('<', i)) >= 0) {
            if (startsWith(i, "<!--")) {
                // The search for the end starts behind the four opening characters, and the 3
                // steps over the closing mark. Script tags inside a comment are therefore not
                // taken.
                i = after(m_html.indexOf("-->", i + 4), 3);
            } else if (i + 1 < m_size && (m_html.at(i + 1) == '!' || m_html.at(i + 1) == '?' ||
                                          m_html.at(i + 1) == '/')) {
                // A doctype, a processing instruction or an end tag: nothing to take.
                i = after(m_html.indexOf('>', i + 1), 1);
            } else if (i + 1 < m_size && isAsciiLetter(m_html.at(i + 1))) {
                i = startTag(i + 1, scripts);
            } else {
                // A "<" before anything else, as in "a < b", is text; the step forward keeps the
                // loop from finding the same one again.
                ++i;
            }
        }
        return scripts;
    }

private:
    static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

    // Past a match of `length` bytes at `at`, or the end of the page when there was none.
    qsizetype after(qsizetype at, qsizetype length) const { return at < 0 ? m_size : at + length; }

    bool startsWith(qsizetype at, const char* text) const {
        return QByteArrayView(m_html).sliced(at).startsWith(QByteArrayView(text));
    }

    // Only the page's side is lowered, so `name` must be given in lower case. The size check comes
    // first because at() may not be called past the end.
    bool namedAt(qsizetype at, QByteArrayView name) const {
        if (at + name.size() > m_size)
            return false;
        for (qsizetype k = 0; k < name.size(); ++k) {
            if (lower(m_html.at(at + k)) != name.at(k))
                return false;
        }
        return true;
    }

    // Where the end tag "</name" (any letter case, then a blank, "/" or ">") begins; none: the page's end.
    qsizetype endTagOf(qsizetype from, QByteArrayView name) const {
        qsizetype i = from;
        while ((i = m_html.indexOf("</", i)) >= 0) {
            // The character behind the name decides whether the name ends there: for "script", an
            // end tag named "scripts" is passed over and the search goes on.
            const qsizetype end = i + 2 + name.size();
            if (namedAt(i + 2, name) && (end >= m_size || isSpace(m_html.at(end)) || m_html.at(end) == '/' ||
                                         m_html.at(end) == '>'))
                return i;
            i += 2;
        }
        return m_size;
    }

    // The start tag whose name begins at `at`; returns where scanning goes on.
    qsizetype startTag(qsizetype at, QList<HtmlScriptElement>& scripts) {
        qsizetype i = at;
        while (i < m_size && !isSpace(m_html.at(i)) && m_html.at(i) != '/' && m_html.at(i) != '>')
            ++i;
        const qsizetype nameLength = i - at;
        // Comparing the length as well keeps a longer tag name, such as "scripted", from matching
        // "script".
        const auto isNamed = [&](QByteArrayView name) { return nameLength == name.size() && namedAt(at, name); };
        QString id;
        // The attributes: names, and values bare or in either quotes (which may hold ">").
        while (i < m_size && m_html.at(i) != '>') {
            if (isSpace(m_html.at(i)) || m_html.at(i) == '/') {
                ++i;
                continue;
            }
            const qsizetype nameStart = i;
            while (i < m_size && !isSpace(m_html.at(i)) && m_html.at(i) != '/' && m_html.at(i) != '>' &&
                   m_html.at(i) != '=')
                ++i;
            const bool isId = i - nameStart == 2 && namedAt(nameStart, "id");
            while (i < m_size && isSpace(m_html.at(i)))
                ++i;
            // An attribute without a value, such as "async": `i` already stands on the next
            // attribute or the tag's end, so the outer loop takes over.
            if (i >= m_size || m_html.at(i) != '=')
                continue;
            ++i;
            while (i < m_size && isSpace(m_html.at(i)))
                ++i;
            qsizetype valueStart = i;
            qsizetype valueEnd = i;
            if (i < m_size && (m_html.at(i) == '"' || m_html.at(i) == '\'')) {
                const char quote = m_html.at(i);
                valueStart = i + 1;
                valueEnd = m_html.indexOf(quote, valueStart);
                // Without a closing quote the value runs to the end of the page, and the tag with
                // it.
                if (valueEnd < 0)
                    valueEnd = m_size;
                i = qMin(valueEnd + 1, m_size);
            } else {
                while (i < m_size && !isSpace(m_html.at(i)) && m_html.at(i) != '>')
                    ++i;
                valueEnd = i;
            }
            // The first id of a tag wins; a repeated one is read past but not stored.
            if (isId && id.isNull())
                id = QString::fromUtf8(m_html.mid(valueStart, valueEnd - valueStart));
        }
        const qsizetype content = qMin(i + 1, m_size);
        if (isNamed("script")) {
            const qsizetype end = endTagOf(content, "script");
            scripts.append({id.isNull() ? QString() : id,
                            QString::fromUtf8(m_html.mid(content, end - content))});
            // Returns the start of the end tag, not the position behind it; run then skips it like
            // other end tags.
            return end;
        }
        // Elements whose content is text, where a "<script" is no element.
        static const QByteArrayView rawText[] = {"style", "textarea", "title", "xmp", "iframe", "noembed",
                                                 "noframes"};
        for (const QByteArrayView raw : rawText) {
            if (isNamed(raw))
                return endTagOf(content, raw);
        }
        if (isNamed("plaintext"))
            return m_size;
        return content;
    }

    const QByteArray& m_html;
    const qsizetype m_size;
};

} // namespace

QList<HtmlScriptElement> HtmlScriptElement::allIn(const QByteArray& html) {
    return ScriptScanner(html).run();
}

std::optional<QString> jsonObjectAfter(const QString& script, const QString& marker) {
    const qsizetype at = script.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    // The brace need not follow the marker directly: whatever stands between the two is skipped.
    const qsizetype start = script.indexOf(u'{', at + marker.size());
    if (start < 0)
        return std::nullopt;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = start; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (inString) {
            // A backslash covers exactly one character. In \" the quote does not end the string,
            // while in \\" the second backslash is the covered one and the quote ends it.
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'"') {
            inString = true;
        } else if (c == u'{') {
            // Counting starts on the opening brace, so the depth is 1 before a closing one can be
            // met. For {"a":{"b":"}"}} it goes 1, 2, stays 2 over the quoted brace, then 1 and 0,
            // and the whole literal is returned.
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            return script.mid(start, i - start + 1);
        }
    }
    return std::nullopt;
}

} // namespace qm
