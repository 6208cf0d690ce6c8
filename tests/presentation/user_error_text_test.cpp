/*
 * Checks that a failure reaches the person as a sentence of the catalogue and not as its technical
 * message. The failure comes in two forms, a live exception pointer and the text kept of one, and
 * both are turned into sentences by userErrorText. The fixture sets the shared catalogue to German
 * before each test, and tables pair a failure with the sentence expected. The last two tests
 * change the locale midway, so there the order of reading and switching decides the language of a
 * text.
 */
#include "presentation/helpers/user_error_text.h"

#include "core/errors/app_exception.h"
#include "core/errors/http_client_exception.h"
#include "core/errors/mobile_api_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/extension/ext_api_exception.h"
#include "core/services/secure_storage_service.h"
#include "data/export/links_export_codec_exception.h"
#include "data/remote/hosted/hosted_errors.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QLocale>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace qm;

namespace {

using Sentence = std::function<QString(const AppLocalizations&)>;

// Every screen shows the failure in the interface language: German here, so an English word or a type name
// left over stands out.
class UserErrorTextTest : public ::testing::Test {
protected:
    // The locale belongs to the one L10n instance, which other tests use too. It is therefore set
    // before each test and put back to English afterwards, whatever the test itself did with it.
    void SetUp() override { L10n::instance().setLocale(QLocale(QStringLiteral("de"))); }
    void TearDown() override { L10n::instance().setLocale(QLocale(QStringLiteral("en"))); }

    // The second guard beside the comparison with the expected sentence: no type name or other
    // internal word may show, nor the given fragment of the technical message. The search is
    // case-sensitive.
    static void expectReadable(const QString& shown, const QString& raw) {
        for (const char* internal : {"Exception", "HttpClient", "connectionError", "null", "Quillmere"})
            EXPECT_FALSE(shown.contains(QLatin1String(internal))) << shown.toStdString();
        // Every string contains the empty string, so an empty fragment has to be skipped or the
        // check would fail each time.
        if (!raw.isEmpty())
            EXPECT_FALSE(shown.contains(raw)) << shown.toStdString();
    }
};

// Puts the cause inside a network failure through the constructor. This is a different route from
// unanswered() below, which uses the nesting of the standard library; userErrorText has to find
// the inner failure by either one.
std::exception_ptr wrapped(const std::exception_ptr& cause) {
    return std::make_exception_ptr(NetworkException(QStringLiteral("Request failed"), cause));
}

// A call of our API that got no answer, as its client raises it: the transport's failure nested inside.
std::exception_ptr unanswered(HttpClientException::Kind kind) {
    // throw_with_nested captures the exception being handled at that moment, so it has to be
    // called inside the catch block of the transport failure. The inner catch then takes hold of
    // the outer API exception, with the transport failure nested in it.
    try {
        // The message speaks of a time-out for whichever kind is passed. With connectionError the
        // sentence must still be the one for no connection, which shows that the kind decides and
        // not the words.
        throw HttpClientException(kind, QStringLiteral("Timed out after 30 s"));
    } catch (...) {
        try {
            std::throw_with_nested(QuillmereApiException(QStringLiteral("Timed out after 30 s")));
        } catch (...) {
            return std::current_exception();
        }
    }
    return {};
}

} // namespace

// The rows fix which fact wins. An inner cause beats the type around it: a receive time-out inside
// a NetworkException reads as a time-out, not as no connection. With an API failure the status
// decides: 401 asks to sign in again, 403 is not allowed, 408 is a time-out, 410 counts as not
// found, 422 is rejected and 429 is too many requests, while 500 and 504 are quoted by number. An
// API failure with neither a status nor a cause counts as no connection.
TEST_F(UserErrorTextTest, EveryKindOfFailureIsOneSentenceOfTheCatalogue) {
    // The argument is taken by value with its own type, because make_exception_ptr stores the
    // static type it is given. Passed as a base class, an error would lose the type that
    // userErrorText tells it by. It also takes values that are no exception class, such as the 42
    // in the last row.
    const auto ptr = [](auto error) { return std::make_exception_ptr(error); };
    // raw is a piece of the technical message that must not appear in the sentence; it is left
    // empty where there is nothing to look for. expected is a function and not a text, so the row
    // names a sentence and its wording is fetched from the catalogue during the check.
    const struct Case {
        const char* name;
        std::exception_ptr error;
        QString raw;
        Sentence expected;
    } cases[] = {
        {"database", ptr(DatabaseException(QStringLiteral("The library could not be read: disk I/O error"))),
         QStringLiteral("disk I/O error"), [](const AppLocalizations& t) { return t.errorLibrary(); }},
        {"storage", ptr(StorageException(QStringLiteral("Could not write /home/x/documents/3f2a.pdf"))),
         QStringLiteral("documents/"), [](const AppLocalizations& t) { return t.errorStorage(); }},
        {"keychain", ptr(SecureStorageException(QStringLiteral("Failed to delete key \"auth_access_token\": locked"))),
         QStringLiteral("auth_access_token"), [](const AppLocalizations& t) { return t.errorStorage(); }},
        {"network", ptr(NetworkException(QStringLiteral("Network error"))), QStringLiteral("Network error"),
         [](const AppLocalizations& t) { return t.errorNoConnection(); }},
        {"refused", ptr(HttpClientException(HttpClientException::Kind::connectionError, QStringLiteral("Connection refused"))),
         QStringLiteral("Connection refused"), [](const AppLocalizations& t) { return t.errorNoConnection(); }},
        {"time-out inside a network failure",
         wrapped(ptr(HttpClientException(HttpClientException::Kind::receiveTimeout, QStringLiteral("Timed out")))),
         QStringLiteral("Timed out"), [](const AppLocalizations& t) { return t.errorTimeout(); }},
        {"certificate", ptr(HttpClientException(HttpClientException::Kind::badCertificate, QStringLiteral("SSL handshake failed"))),
         QStringLiteral("SSL"), [](const AppLocalizations& t) { return t.errorCertificate(); }},
        {"proxy health 503", ptr(makeHttpException(QStringLiteral("HTTP 503"))), QStringLiteral("HTTP 503"),
         [](const AppLocalizations& t) { return t.errorServerStatus(QStringLiteral("503")); }},
        {"server body", ptr(QuillmereApiException(QStringLiteral("<html>Internal Server Error</html>"), {500, {}, {}, {}, {}})),
         QStringLiteral("<html>"), [](const AppLocalizations& t) { return t.errorServerStatus(QStringLiteral("500")); }},
        {"no answer", ptr(QuillmereApiException(QStringLiteral("Network error"))), QStringLiteral("Network error"),
         [](const AppLocalizations& t) { return t.errorNoConnection(); }},
        {"our API timed out", unanswered(HttpClientException::Kind::receiveTimeout), QStringLiteral("30 s"),
         [](const AppLocalizations& t) { return t.errorTimeout(); }},
        {"our API refused the connection", unanswered(HttpClientException::Kind::connectionError),
         QStringLiteral("30 s"), [](const AppLocalizations& t) { return t.errorNoConnection(); }},
        {"signed out", ptr(QuillmereApiException(QStringLiteral("JWT expired"), {401, QStringLiteral("unauthorized"), {}, {}, {}})),
         QStringLiteral("JWT"), [](const AppLocalizations& t) { return t.errorSignInAgain(); }},
        {"forbidden", ptr(QuillmereApiException(QStringLiteral("Forbidden"), {403, {}, {}, {}, {}})),
         QStringLiteral("Forbidden"), [](const AppLocalizations& t) { return t.errorNotAllowed(); }},
        {"not found", ptr(MobileApiNotFoundException()), QStringLiteral("Resource not found"),
         [](const AppLocalizations& t) { return t.errorNotFound(); }},
        {"rate limit", ptr(QuillmereApiException(QStringLiteral("Slow down"), {429, {}, {}, {}, {}})),
         QStringLiteral("Slow down"), [](const AppLocalizations& t) { return t.errorTooManyRequests(); }},
        {"refused request", ptr(QuillmereApiException(QStringLiteral("Bad field"), {422, {}, {}, {}, {}})),
         QStringLiteral("Bad field"), [](const AppLocalizations& t) { return t.errorRequestRejected(); }},
        {"validation", ptr(ValidationException(QStringLiteral("Workspace not found"))), QStringLiteral("Workspace"),
         [](const AppLocalizations& t) { return t.errorInvalid(); }},
        {"import address refused", ptr(ValidationException(catalogueMessage(&AppLocalizations::linksImportUrlNotHttps))),
         QString(), [](const AppLocalizations& t) { return t.linksImportUrlNotHttps(); }},
        // The team and invite services pass the server's words on inside their own failure.
        {"server words that read like ours",
         ptr(NetworkException(L10n::instance().current().moveCopySuccessMove(QStringLiteral("Support")),
                              ptr(QuillmereApiException(QStringLiteral("refused"), {422, {}, {}, {}, {}})))),
         QStringLiteral("Support"), [](const AppLocalizations& t) { return t.errorRequestRejected(); }},
        {"not an export file", ptr(LinksExportCodecException(QStringLiteral("Export file is not UTF-8 text"))),
         QStringLiteral("UTF-8"), [](const AppLocalizations& t) { return t.errorFileFormat(); }},
        {"gateway time-out", ptr(QuillmereApiException(QStringLiteral("Gateway Timeout"), {504, {}, {}, {}, {}})),
         QStringLiteral("Gateway"), [](const AppLocalizations& t) { return t.errorServerStatus(QStringLiteral("504")); }},
        {"request time-out", ptr(QuillmereApiException(QStringLiteral("Request Timeout"), {408, {}, {}, {}, {}})),
         QStringLiteral("Request"), [](const AppLocalizations& t) { return t.errorTimeout(); }},
        {"extension rate limit", ptr(ExtApiRateLimitException()), QStringLiteral("Rate limit"),
         [](const AppLocalizations& t) { return t.errorTooManyRequests(); }},
        {"extension server failure", ptr(ExtApiException(QStringLiteral("Bad gateway"), 502)),
         QStringLiteral("gateway"), [](const AppLocalizations& t) { return t.errorServerStatus(QStringLiteral("502")); }},
        {"sign-in rate limit", ptr(AuthException(QStringLiteral("Request rate limit reached"), 429,
                                                 QStringLiteral("over_request_rate_limit"))),
         QStringLiteral("rate limit"), [](const AppLocalizations& t) { return t.errorTooManyRequests(); }},
        {"sign-in rate limit inside a network failure",
         wrapped(ptr(AuthException(QStringLiteral("Request rate limit reached"), 429))), QStringLiteral("rate limit"),
         [](const AppLocalizations& t) { return t.errorTooManyRequests(); }},
        {"sign-in without an answer", ptr(AuthRetryableFetchException(QStringLiteral("Connection reset"))),
         QStringLiteral("reset"), [](const AppLocalizations& t) { return t.errorNoConnection(); }},
        {"gone", ptr(QuillmereApiException(QStringLiteral("Gone"), {410, {}, {}, {}, {}})),
         QStringLiteral("Gone"), [](const AppLocalizations& t) { return t.errorNotFound(); }},
        {"recent sign-in", ptr(RecentAuthRequiredException(QStringLiteral("Please sign in again"))),
         QStringLiteral("Please"), [](const AppLocalizations& t) { return t.errorRecentSignIn(); }},
        {"account conflict", ptr(AccountConflictException(QStringLiteral("Identity taken"), QStringLiteral("google"))),
         QStringLiteral("Identity"), [](const AppLocalizations& t) { return t.errorAccountConflict(); }},
        {"merge running", ptr(MergeAlreadyInFlightException(QStringLiteral("busy"))), QStringLiteral("busy"),
         [](const AppLocalizations& t) { return t.errorMergeBusy(); }},
        {"merge off", ptr(MergeDisabledException(QStringLiteral("off"))), QString(),
         [](const AppLocalizations& t) { return t.errorMergeDisabled(); }},
        {"programming error", ptr(std::logic_error("index out of range")), QStringLiteral("index"),
         [](const AppLocalizations& t) { return t.errorUnexpected(); }},
        {"anything else", ptr(42), QString(), [](const AppLocalizations& t) { return t.errorUnexpected(); }},
    };
    // Fetched after SetUp has chosen German, and the locale stays the same throughout the loop, so
    // the expected and the shown sentence come from one catalogue.
    const AppLocalizations& german = L10n::instance().current();
    for (const Case& c : cases) {
        // All rows fail at the same lines below, so the name is what tells which row it was.
        SCOPED_TRACE(c.name);
        const QString shown = userErrorText(c.error);
        EXPECT_EQ(shown, c.expected(german));
        expectReadable(shown, c.raw);
    }
    // A null pointer means that nothing failed and gives no text. That differs from a failure of
    // unknown type, which gives the sentence for the unexpected.
    EXPECT_TRUE(userErrorText(std::exception_ptr()).isEmpty());
}

// The sync status and the log keep a failure as its text form; the screens read the kind back from it.
TEST_F(UserErrorTextTest, AStoredErrorTextIsReadBackToItsKind) {
    // The stored form starts with the type name, which may be followed by a kind in square
    // brackets or a status in round ones. "HttpClientException [receiveTimeout]: Timed out" must
    // give the time-out sentence, and "QuillmereApiException(503): ..." the server sentence with
    // 503. A status written as null means no answer came, so it reads as no connection. The form
    // "(status 503, code http_503)" has to be understood as well. A type name that is not known
    // falls back to the sentence for the unexpected.
    const struct Case {
        QString stored;
        Sentence expected;
    } cases[] = {
        {QStringLiteral("NetworkException: Failed host lookup: 'api.example'"),
         [](const AppLocalizations& t) { return t.errorNoConnection(); }},
        {QStringLiteral("HttpClientException [connectionError]: Connection refused"),
         [](const AppLocalizations& t) { return t.errorNoConnection(); }},
        {QStringLiteral("HttpClientException [receiveTimeout]: Timed out"),
         [](const AppLocalizations& t) { return t.errorTimeout(); }},
        {QStringLiteral("QuillmereApiException(503): Service Unavailable [maintenance]"),
         [](const AppLocalizations& t) { return t.errorServerStatus(QStringLiteral("503")); }},
        {QStringLiteral("QuillmereApiException(null): Network error"),
         [](const AppLocalizations& t) { return t.errorNoConnection(); }},
        {QStringLiteral("DatabaseException: The library could not be read"),
         [](const AppLocalizations& t) { return t.errorLibrary(); }},
        {QStringLiteral("MobileApiException(404): Resource not found"),
         [](const AppLocalizations& t) { return t.errorNotFound(); }},
        {QStringLiteral("QuillmereApiException(429): Too many requests [rate_limited]"),
         [](const AppLocalizations& t) { return t.errorTooManyRequests(); }},
        {QStringLiteral("ExtApiRateLimitException: Rate limit exceeded"),
         [](const AppLocalizations& t) { return t.errorTooManyRequests(); }},
        {QStringLiteral("ExtApiException(503): Service Unavailable"),
         [](const AppLocalizations& t) { return t.errorServerStatus(QStringLiteral("503")); }},
        {QStringLiteral("QuillmereApiException(status 503, code http_503)"),
         [](const AppLocalizations& t) { return t.errorServerStatus(QStringLiteral("503")); }},
        {QStringLiteral("LinksExportCodecException: Missing schema_version"),
         [](const AppLocalizations& t) { return t.errorFileFormat(); }},
        {QStringLiteral("Unknown error"), [](const AppLocalizations& t) { return t.errorUnexpected(); }},
        {QStringLiteral("SomethingNewException: what it says"),
         [](const AppLocalizations& t) { return t.errorUnexpected(); }},
    };
    const AppLocalizations& german = L10n::instance().current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        const QString shown = userErrorText(c.stored);
        EXPECT_EQ(shown, c.expected(german));
        // The raw fragment is all that follows the first colon, later colons included:
        // "HttpClientException [receiveTimeout]: Timed out" leaves "Timed out". A stored text
        // without a colon, such as "Unknown error", leaves an empty fragment, and then only the
        // internal words are looked for.
        expectReadable(shown, c.stored.section(QLatin1Char(':'), 1).trimmed());
    }
    EXPECT_TRUE(userErrorText(QString()).isEmpty());
    // Blanks alone count as no failure, just like an empty text; they must not end up as the
    // sentence for the unexpected.
    EXPECT_TRUE(userErrorText(QStringLiteral("  ")).isEmpty());
}

// Each sentence is translated: the German catalogue never falls back to the English text.
TEST_F(UserErrorTextTest, NoSentenceIsLeftInEnglish) {
    // The tables above take their expected text from the same German catalogue, so a sentence left
    // in English there would pass unnoticed. Here a sample of failures is read in both languages
    // and the two results are compared.
    const std::exception_ptr errors[] = {
        std::make_exception_ptr(DatabaseException(QStringLiteral("x"))),
        std::make_exception_ptr(NetworkException(QStringLiteral("x"))),
        std::make_exception_ptr(makeHttpException(QStringLiteral("HTTP 502"))),
        std::make_exception_ptr(QuillmereApiException(QStringLiteral("x"), {403, {}, {}, {}, {}})),
        std::make_exception_ptr(std::runtime_error("x")),
    };
    // The German texts have to be gathered before the locale changes, since userErrorText words a
    // failure in the language current at the call.
    QStringList german;
    for (const std::exception_ptr& error : errors)
        german << userErrorText(error);
    L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    for (qsizetype i = 0; i < german.size(); ++i) {
        // An empty German text would differ from the English one and pass the next check, so it is
        // ruled out first.
        EXPECT_FALSE(german[i].isEmpty());
        // The row with HTTP 502 carries the same number in both languages, so there the difference
        // has to come from the words around it.
        EXPECT_NE(german[i], userErrorText(errors[i])) << german[i].toStdString();
    }
}

// Code that words its failure with a sentence of the catalogue (sign-in, for one) keeps that sentence when
// it is in the interface language; the same sentence left in another language is not shown.
// A failure raised worded for the person keeps its sentence, with its texts filled in, in whichever language
// is current when it is read; the same words raised as plain text (as a server's words are) read by their
// kind.
TEST_F(UserErrorTextTest, AFailureRaisedWordedKeepsItsSentenceInTheLanguageOfTheMoment) {
    // The failure carries a pointer to a member of the catalogue and not a finished text, so it
    // can be worded again in another language. This way suits a sentence without arguments.
    const std::exception_ptr plain =
        std::make_exception_ptr(NetworkException(catalogueMessage(&AppLocalizations::authErrorGoogleUnavailable)));
    // A sentence with an argument needs a function, which keeps "Google" and asks for the current
    // catalogue each time it runs. Were the sentence built here and passed as a string, it would
    // stay German after the switch.
    const std::exception_ptr filled = std::make_exception_ptr(NetworkException(AppException::Wording(
        [] { return L10n::instance().current().authErrorProviderFailed(QStringLiteral("Google")); })));
    // Taken while the locale is German but called only after the change to English, to show that
    // the function words the failure when it is called and not when it is handed out.
    const std::function<QString()> filledLater = userErrorWording(filled);
    // A plain copy of the German sentence, which no longer has a link to the catalogue; it serves
    // as the expected text and as the words of the unworded failure below.
    const QString german = L10n::instance().current().authErrorGoogleUnavailable();
    EXPECT_EQ(userErrorText(plain), german);
    EXPECT_EQ(userErrorText(filled), L10n::instance().current().authErrorProviderFailed(QStringLiteral("Google")));
    // The words are exactly those of a catalogue sentence, but they arrive as an ordinary string.
    // They are therefore not shown, and the type NetworkException alone leads to the sentence for
    // no connection. Matching texts against the catalogue would break this.
    EXPECT_EQ(userErrorText(std::make_exception_ptr(NetworkException(german))),
              L10n::instance().current().errorNoConnection());

    // The same exception objects are read again from here on, without being raised anew, so a
    // sentence that turns English can only have been worded at the time of reading.
    L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_EQ(userErrorText(plain), L10n::instance().current().authErrorGoogleUnavailable());
    EXPECT_EQ(filledLater(), L10n::instance().current().authErrorProviderFailed(QStringLiteral("Google")));
    L10n::instance().setLocale(QLocale(QStringLiteral("de")));
}
