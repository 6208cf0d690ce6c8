#pragma once

#include <QCoroTask>
#include <QString>

#include <stdexcept>

namespace qm {

// A failure of a platform sign-in sheet, by kind; the description is the sheet's own text (logged, never
// shown).
class NativeSignInFailure : public std::runtime_error {
public:
    enum class Kind {
        canceled,
        interrupted,
        clientConfiguration,
        providerConfiguration,
        uiUnavailable,
        userMismatch,
        unknown,
        failed, // any other refusal
    };

    NativeSignInFailure(Kind kind, QString description);

    Kind kind() const noexcept { return m_kind; }
    const QString& description() const noexcept { return m_description; }
    // "canceled", "clientConfigurationError", … as the logs name the kind.
    static QString kindName(Kind kind);

private:
    Kind m_kind;
    QString m_description;
};

// The platform's own sign-in sheets (native Google sign-in, Sign in with Apple), where a platform has
// them: each answers with the identity token for a hashed nonce, which the hosted backend then accepts.
// Where there are none, sign-in goes through the browser with PKCE.
class AuthRepositoryNativeSignIn {
public:
    virtual ~AuthRepositoryNativeSignIn();

    virtual bool hasGoogle() const = 0;
    virtual bool hasApple() const = 0;
    // The account's identity token (empty when the sheet gave none); throws NativeSignInFailure.
    virtual QCoro::Task<QString> googleIdToken(QString hashedNonce) = 0;
    virtual QCoro::Task<QString> appleIdToken(QString hashedNonce) = 0;
    // Ends the sheet's own Google session; the first may fail, then the second is tried.
    virtual QCoro::Task<void> disconnectGoogle() = 0;
    virtual QCoro::Task<void> signOutGoogle() = 0;
};

} // namespace qm
