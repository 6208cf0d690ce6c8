#pragma once

#include <QString>

#include <optional>

class QUrl;

namespace qm {

// A URI reference parsed by RFC 3986 and normalised as its section 6.2.2 describes: scheme and
// host letters lower-cased, escapes of unreserved characters decoded, other escapes written with
// upper-case digits, a malformed "%" written as "%25", characters that may not stand in a
// component percent-encoded as UTF-8, and dot segments removed from the path.
//
// We parse ourselves instead of using QUrl because QUrl decodes and repairs differently, and the
// normalised text feeds content hashes that other clients must reproduce byte for byte.
// Every component is held in its normalised, percent-encoded (ASCII) form.
class UriReference {
public:
    // Null when the text is not a URI reference: an invalid scheme, an invalid port, a bad IP
    // literal, a delimiter inside the host, or a lone UTF-16 surrogate.
    static std::optional<UriReference> parse(const QString& text);

    bool hasScheme() const { return !m_scheme.isEmpty(); }
    const QString& scheme() const { return m_scheme; }
    bool hasAuthority() const { return m_hasAuthority; }
    const QString& userInfo() const { return m_userInfo; }
    // Without the brackets of an IP literal.
    const QString& host() const { return m_host; }
    bool isIpLiteral() const { return m_ipLiteral; }
    std::optional<int> port() const { return m_port; }
    const QString& path() const { return m_path; }
    const std::optional<QString>& query() const { return m_query; }
    const std::optional<QString>& fragment() const { return m_fragment; }

    // The normalised reference as text.
    QString toString() const;
    // The same reference as a QUrl (strict parse of toString()).
    QUrl toQUrl() const;

private:
    QString m_scheme;
    bool m_hasAuthority = false;
    QString m_userInfo;
    QString m_host;
    bool m_ipLiteral = false;
    std::optional<int> m_port;
    QString m_path;
    std::optional<QString> m_query;
    std::optional<QString> m_fragment;
};

// The value of one hexadecimal digit, or -1 for any other character.
int hexDigitValue(char c);

} // namespace qm
