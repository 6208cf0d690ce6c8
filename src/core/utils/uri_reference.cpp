/*
 * Splits a URI reference into its components and rewrites each one in a single normal form, so
 * that equal references give equal text. parse() works on UTF-8 bytes and cuts pieces off in a
 * fixed order: scheme, fragment, query, authority, and what is left is the path. Each piece goes
 * through normaliseComponent() or a stricter check of its own, and a failed check ends the parse
 * with null. toString() puts the stored pieces back together without encoding them again.
 */
#include "core/utils/uri_reference.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>

#include <array>

namespace qm {

namespace {

// Character classes of RFC 3986, as bit flags per ASCII byte.
enum CharClass : unsigned char {
    Unreserved = 1 << 0, // ALPHA DIGIT - . _ ~
    SubDelim = 1 << 1,   // ! $ & ' ( ) * + , ; =
    GenDelim = 1 << 2,   // : / ? # [ ] @
};

// Built at compile time. A byte gets at most one flag; "%", space, control characters and the
// other ASCII characters stay 0, so they belong to no class.
constexpr auto kCharClasses = [] {
    std::array<unsigned char, 128> table{};
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = Unreserved;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = Unreserved;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = Unreserved;
    for (char c : {'-', '.', '_', '~'})
        table[size_t(c)] = Unreserved;
    for (char c : {'!', '$', '&', '\'', '(', ')', '*', '+', ',', ';', '='})
        table[size_t(c)] = SubDelim;
    for (char c : {':', '/', '?', '#', '[', ']', '@'})
        table[size_t(c)] = GenDelim;
    return table;
}();

// The range test has to come first: the table has 128 entries, and bytes of multi-byte UTF-8
// characters start at 128. They count as having no class and end up escaped.
bool hasClass(unsigned char c, unsigned char mask) {
    return c < 128 && (kCharClasses[c] & mask) != 0;
}
bool isUnreserved(unsigned char c) {
    return hasClass(c, Unreserved);
}

// Which characters a component keeps as they are (besides unreserved and escapes).
enum class Component { UserInfo, Host, Path, QueryOrFragment };

// "%" does not get here, because normaliseComponent() handles it first. A delimiter refused here
// is escaped, except in a host: the fragment of "a#b#c" becomes "b%23c".
bool keepsLiterally(Component component, unsigned char c) {
    if (hasClass(c, Unreserved | SubDelim))
        return true;
    switch (component) {
    case Component::UserInfo:
        return c == ':';
    case Component::Host:
        return false;
    case Component::Path:
        return c == ':' || c == '@' || c == '/';
    case Component::QueryOrFragment:
        return c == ':' || c == '@' || c == '/' || c == '?';
    }
    return false;
}

// Writes one byte, so a character outside ASCII becomes several escapes: "é" is C3 A9 in UTF-8 and
// gives "%C3%A9".
void appendEscaped(QByteArray& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.append('%');
    out.append(kHex[c >> 4]);
    out.append(kHex[c & 0xF]);
}

// Normalises escapes and encodes what the component may not hold. A host fails on a delimiter.
std::optional<QByteArray> normaliseComponent(QByteArrayView in, Component component) {
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == '%') {
            // Both digits must lie inside the input; -1 marks a missing or wrong digit, and the
            // second one is read only when the first is valid.
            const int hi = i + 2 < in.size() ? hexDigitValue(in[i + 1]) : -1;
            const int lo = hi >= 0 ? hexDigitValue(in[i + 2]) : -1;
            if (lo < 0) {
                // Only the "%" is consumed here, and the characters after it are handled in their
                // own turns: "%4" at the end becomes "%254" and "%zz" becomes "%25zz".
                out.append("%25");
                continue;
            }
            const auto decoded = static_cast<unsigned char>(hi * 16 + lo);
            // "%41" becomes "A", but "%2f" becomes "%2F" and stays escaped: a decoded "/" would
            // read as a separator and change the structure.
            if (isUnreserved(decoded))
                out.append(char(decoded));
            else
                appendEscaped(out, decoded);
            i += 2;
        } else if (keepsLiterally(component, c)) {
            out.append(char(c));
        } else if (component == Component::Host && hasClass(c, GenDelim)) {
            // This is the one failing exit, and it needs Component::Host. Callers with another
            // component may therefore dereference the result without a test.
            return std::nullopt;
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

// Lower-cases letters outside escapes, keeping escapes' upper-case digits.
void lowerCaseOutsideEscapes(QByteArray& text) {
    // Relies on normaliseComponent() having run, after which each "%" has two hex digits behind
    // it: "EXAMPLE%C3%89" becomes "example%C3%89".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            i += 2;
            continue;
        }
        if (text[i] >= 'A' && text[i] <= 'Z')
            text[i] = char(text[i] - 'A' + 'a');
    }
}

// RFC 3986 section 5.2.4.
QByteArray removeDotSegments(QByteArrayView input) {
    // Each round takes at least one byte off the input, so the loop ends. For "/a/b/../c" the
    // output grows to "/a/b", the ".." cuts it to "/a", and "/c" is appended, giving "/a/c".
    QByteArray out;
    out.reserve(input.size());
    while (!input.isEmpty()) {
        if (input.startsWith("../")) {
            input = input.sliced(3);
        } else if (input.startsWith("./")) {
            input = input.sliced(2);
        } else if (input.startsWith("/./")) {
            input = input.sliced(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.startsWith("/../") || input == "/..") {
            // The slash before the next segment stays in the input, and a closing "/.." leaves
            // "/", so "/a/.." becomes "/". With nothing left to cut, ".." is dropped: "/../x"
            // becomes "/x".
            input = input.size() == 3 ? QByteArrayView("/") : input.sliced(3);
            const qsizetype cut = out.lastIndexOf('/');
            out.truncate(cut < 0 ? 0 : cut);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // The search starts behind a leading slash, so that slash moves to the output together
            // with its segment.
            const qsizetype next = input.indexOf('/', input.startsWith('/') ? 1 : 0);
            const qsizetype len = next < 0 ? input.size() : next;
            out.append(input.first(len));
            input = input.sliced(len);
        }
    }
    return out;
}

bool isValidScheme(QByteArrayView scheme) {
    if (scheme.isEmpty() ||
        !((scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z')))
        return false;
    for (const char c : scheme) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '+' || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

bool isDecOctet(QByteArrayView part) {
    // Leading zeros are refused, so "0" passes and "01" does not. At most three digits are left,
    // which keeps the sum below at 999 or less.
    if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
        return false;
    int value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

bool isIpv4(QByteArrayView text) {
    const QList<QByteArrayView> parts = [&] {
        QList<QByteArrayView> result;
        qsizetype start = 0;
        // The index runs one past the end to close the last part. "1.2.3." thus gives four parts,
        // the last one empty, and isDecOctet() refuses it.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '.') {
                result.append(text.sliced(start, i - start));
                start = i + 1;
            }
        }
        return result;
    }();
    if (parts.size() != 4)
        return false;
    for (const auto& part : parts) {
        if (!isDecOctet(part))
            return false;
    }
    return true;
}

// IPv6address of RFC 3986 (no zone identifier, no IPvFuture).
bool isIpv6(QByteArrayView text) {
    const qsizetype doubleColon = text.indexOf("::");
    // Searching again from one position further also catches ":::", where the two matches overlap.
    if (doubleColon >= 0 && text.sliced(doubleColon + 1).indexOf("::") >= 0)
        return false;
    int pieces = 0;
    // Adds the 16-bit groups of one side to the shared count. A dotted IPv4 tail fills two groups
    // and may stand only at the very end of the address, so the side before "::" is not allowed
    // one.
    const auto countPieces = [&](QByteArrayView side, bool mayEndInIpv4) {
        if (side.isEmpty())
            return true;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= side.size(); ++i) {
            if (i < side.size() && side[i] != ':')
                continue;
            const QByteArrayView piece = side.sliced(start, i - start);
            if (i == side.size() && mayEndInIpv4 && piece.contains('.')) {
                if (!isIpv4(piece))
                    return false;
                pieces += 2;
                return true;
            }
            if (piece.isEmpty() || piece.size() > 4)
                return false;
            for (const char c : piece) {
                if (hexDigitValue(c) < 0)
                    return false;
            }
            ++pieces;
            start = i + 1;
        }
        return true;
    };
    if (doubleColon < 0)
        return countPieces(text, true) && pieces == 8;
    return countPieces(text.first(doubleColon), false) && countPieces(text.sliced(doubleColon + 2), true) &&
           pieces <= 7;
}

bool hasLoneSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is skipped as a whole, so its low half is not taken for a lone one on the
        // next round.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// The components are pure ASCII by now, so reading them as Latin-1 loses nothing.
QString ascii(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

} // namespace

std::optional<UriReference> UriReference::parse(const QString& text) {
    // A lone surrogate has no UTF-8 form; converting it would put a replacement in its place and
    // normalise a different text.
    if (hasLoneSurrogate(text))
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    // The views used from here on point into utf8, which has to stay alive and unchanged until the
    // end of the function.
    QByteArrayView rest(utf8);
    UriReference uri;

    // Scheme: text before the first ":" that comes before any "/", "?" or "#".
    const qsizetype firstDelimiter = [&] {
        // In "a/b:c" the slash comes first, so there is no scheme. In "host:80" the colon does, so
        // "host" becomes the scheme and "80" the path.
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest[i] == ':' || rest[i] == '/' || rest[i] == '?' || rest[i] == '#')
                return i;
        }
        return qsizetype(-1);
    }();
    if (firstDelimiter >= 0 && rest[firstDelimiter] == ':') {
        // A first segment with ":" is no relative reference, so it has to be a scheme.
        const QByteArrayView scheme = rest.first(firstDelimiter);
        if (!isValidScheme(scheme))
            return std::nullopt;
        uri.m_scheme = ascii(scheme.toByteArray().toLower());
        rest = rest.sliced(firstDelimiter + 1);
    }

    // The fragment is cut off before the query is looked for, because a fragment may contain "?":
    // "p#a?b" has the fragment "a?b" and no query. An empty part after "#" or "?" is stored as
    // empty text, not null, and toString() writes its mark again.
    const qsizetype hash = rest.indexOf('#');
    if (hash >= 0) {
        const auto fragment = normaliseComponent(rest.sliced(hash + 1), Component::QueryOrFragment);
        uri.m_fragment = ascii(*fragment);
        rest = rest.first(hash);
    }
    const qsizetype question = rest.indexOf('?');
    if (question >= 0) {
        const auto query = normaliseComponent(rest.sliced(question + 1), Component::QueryOrFragment);
        uri.m_query = ascii(*query);
        rest = rest.first(question);
    }

    if (rest.startsWith("//")) {
        uri.m_hasAuthority = true;
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf('/');
        QByteArrayView authority = slash < 0 ? rest : rest.first(slash);
        rest = slash < 0 ? QByteArrayView() : rest.sliced(slash);

        // The last "@" separates the host, so earlier ones belong to the user info and are
        // escaped: "a@b@host" gives "a%40b" and "host".
        const qsizetype at = authority.lastIndexOf('@');
        if (at >= 0) {
            uri.m_userInfo = ascii(*normaliseComponent(authority.first(at), Component::UserInfo));
            authority = authority.sliced(at + 1);
        }
        QByteArrayView portText;
        bool hasPortSeparator = false;
        // Brackets are checked before the port is split off, since the address inside has colons
        // of its own. Its letters are lower-cased, but its groups are not shortened or expanded.
        if (authority.startsWith('[')) {
            const qsizetype close = authority.indexOf(']');
            if (close < 0)
                return std::nullopt;
            const QByteArrayView literal = authority.sliced(1, close - 1);
            if (!isIpv6(literal))
                return std::nullopt;
            uri.m_host = ascii(literal.toByteArray().toLower());
            uri.m_ipLiteral = true;
            const QByteArrayView after = authority.sliced(close + 1);
            if (!after.isEmpty()) {
                if (after[0] != ':')
                    return std::nullopt;
                hasPortSeparator = true;
                portText = after.sliced(1);
            }
        } else {
            const qsizetype colon = authority.indexOf(':');
            if (colon >= 0) {
                hasPortSeparator = true;
                portText = authority.sliced(colon + 1);
                authority = authority.first(colon);
            }
            auto host = normaliseComponent(authority, Component::Host);
            if (!host)
                return std::nullopt;
            lowerCaseOutsideEscapes(*host);
            uri.m_host = ascii(*host);
        }
        // An empty port, as in "host:", counts as none, and toString() drops the colon. Leading
        // zeros vanish too: "0080" is stored as 80.
        if (hasPortSeparator && !portText.isEmpty()) {
            qint64 port = 0;
            for (const char c : portText) {
                if (c < '0' || c > '9')
                    return std::nullopt;
                port = port * 10 + (c - '0');
                // Checked after each digit, so a long run of digits ends here before the number
                // can overflow.
                if (port > 65535)
                    return std::nullopt;
            }
            uri.m_port = int(port);
        }
    }

    // Escapes are normalised first, so "%2e%2e" has already become ".." when dot segments are
    // removed. A relative path keeps its dot segments, because "../a" has a meaning only against a
    // base.
    QByteArray path = *normaliseComponent(rest, Component::Path);
    if (uri.hasScheme() || uri.m_hasAuthority)
        path = removeDotSegments(path);
    uri.m_path = ascii(path);
    return uri;
}

QString UriReference::toString() const {
    QString text;
    if (hasScheme())
        text += m_scheme + QLatin1Char(':');
    if (m_hasAuthority) {
        text += QStringLiteral("//");
        if (!m_userInfo.isEmpty())
            text += m_userInfo + QLatin1Char('@');
        text += m_ipLiteral ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host;
        if (m_port)
            text += QLatin1Char(':') + QString::number(*m_port);
    }
    text += m_path;
    if (m_query)
        text += QLatin1Char('?') + *m_query;
    if (m_fragment)
        text += QLatin1Char('#') + *m_fragment;
    return text;
}

QUrl UriReference::toQUrl() const {
    return QUrl(toString(), QUrl::StrictMode);
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace qm
