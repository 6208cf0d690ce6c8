#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

enum class ClipboardContentType { url, document, image };

// "ClipboardContentType.url" and the like.
QString toString(ClipboardContentType type);

// What the clipboard offers: a web address found in the text, or a text naming a document or image file.
struct ClipboardContent {
    ClipboardContentType type = ClipboardContentType::url;
    QString rawText;            // the trimmed clipboard text
    std::optional<QString> url; // only for url: the address found in the text

    QString toString() const;
    bool operator==(const ClipboardContent&) const = default;
};

// The program's own sign-in addresses, whichever installation copied them: the hosted backend's authorize
// address (the configured base + "/auth/v1/authorize") and the application's callback ("<scheme>://
// login-callback"). They hold one-time values and are never a link to save.
struct SignInAddresses {
    QString hostedBase;  // the configured hosted backend, e.g. "https://abc.example.co"
    QString callbackUrl; // e.g. "app.quillmere.dev://login-callback"

    // Whether the text is one of them (alone or as the address found in it).
    bool recognises(const QString& text, const std::optional<QString>& foundUrl) const;
};

// Reads the clipboard text and offers each new text once. The hash of the last offered text is kept,
// so the same text is not offered twice in a row; plain text is never remembered and is looked at again.
// The program's own sign-in addresses are never offered.
class ClipboardDetectionService {
public:
    // The clipboard's plain text, none when there is none; may throw.
    using Reader = std::function<std::optional<QString>()>;

    static constexpr qsizetype kMaxTextLength = 32768;

    // The platform clipboard when no reader is given.
    explicit ClipboardDetectionService(Reader reader = {}, SignInAddresses own = {});

    QCoro::Task<std::optional<ClipboardContent>> checkClipboard();
    void resetDedup() { m_lastHash.reset(); }

    static std::optional<ClipboardContent> classify(const QString& text);
    // A 31-bit rolling hash of the UTF-8 bytes, in lower-case hexadecimal ("17862" for "abc").
    static QString computeHash(const QString& text);

private:
    std::optional<ClipboardContent> check();

    Reader m_reader;
    SignInAddresses m_own;
    std::optional<QString> m_lastHash;
};

// Whether the clipboard URL is already in the list shown (absent or blank entries skipped) or is the link
// open on the detail page, comparing the normalised forms the content hash uses.
bool clipboardUrlAlreadyPresent(const QString& clipboardUrl, const QList<std::optional<QString>>& listUrls,
                                const std::optional<QString>& openLinkUrl);

// The clipboard content currently offered to the user, minus links already present. The home screen
// checks on every return to the foreground but the first.
class ClipboardDetection : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool offered READ offered NOTIFY contentChanged)
    Q_PROPERTY(QString type READ type NOTIFY contentChanged)
    Q_PROPERTY(QString url READ url NOTIFY contentChanged)
    Q_PROPERTY(QString rawText READ rawText NOTIFY contentChanged)
public:
    struct Presence {
        // The URL of the link open on the detail page, if any.
        std::function<std::optional<QString>()> openLinkUrl;
        // The URLs of the list the user is looking at (its first emission); may throw.
        std::function<QCoro::Task<QList<std::optional<QString>>>()> listedUrls;
    };

    ClipboardDetection(ClipboardDetectionService::Reader reader, Presence presence, SignInAddresses own = {},
                       QObject* parent = nullptr);

    const std::optional<ClipboardContent>& content() const { return m_content; }
    bool offered() const { return m_content.has_value(); }
    QString type() const;
    QString url() const { return m_content ? m_content->url.value_or(QString()) : QString(); }
    QString rawText() const { return m_content ? m_content->rawText : QString(); }

    // Every check replaces what was offered, also with nothing.
    QCoro::Task<void> checkOnResume();
    Q_INVOKABLE void check();
    // The offered content; the offer ends and the same text may be offered again.
    std::optional<ClipboardContent> accept();
    // The offer ends; the same text is not offered again.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void contentChanged();

private:
    QCoro::Task<bool> urlAlreadyPresent(QString url);
    void setContent(std::optional<ClipboardContent> content);

    ClipboardDetectionService m_service;
    Presence m_presence;
    std::optional<ClipboardContent> m_content;
};

} // namespace qm
