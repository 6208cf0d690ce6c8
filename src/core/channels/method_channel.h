#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace qm {

// The one answer to a method call.
struct MethodResult {
    enum class Kind {
        Success,
        Error,
        NotImplemented, // the handler does not know the method
        NoHandler,      // nobody handles calls on this channel (yet)
    };

    Kind kind = Kind::Success;
    QVariant value; // the answer of a successful call; null for "no value"
    QString errorCode;
    QString errorMessage;

    static MethodResult success(QVariant value = {});
    static MethodResult error(QString code, QString message = {});
    static MethodResult notImplemented();
    static MethodResult noHandler();
};

using MethodResultCallback = std::function<void(const MethodResult&)>;
using MethodCallHandler =
    std::function<void(const QString& method, const QVariant& arguments, MethodResultCallback result)>;

// A named call point between the host program and the application library inside one process.
// One side installs the handler, the other side invokes methods. Every call gets exactly one answer:
// a handler that answers twice has its second answer dropped. Used on the UI thread only.
class MethodChannel {
public:
    explicit MethodChannel(QString name);

    const QString& name() const { return m_name; }

    // Replaces the handler; an empty function removes it.
    void setHandler(MethodCallHandler handler);
    bool hasHandler() const { return static_cast<bool>(m_handler); }

    // Calls `method`; `onResult` receives the answer, synchronously or later, as the handler decides.
    void invoke(const QString& method, const QVariant& arguments, MethodResultCallback onResult) const;

private:
    QString m_name;
    MethodCallHandler m_handler;
};

} // namespace qm
