#include "core/channels/method_channel.h"

#include <memory>
#include <utility>

namespace qm {

MethodResult MethodResult::success(QVariant value) {
    return MethodResult{Kind::Success, std::move(value), {}, {}};
}

MethodResult MethodResult::error(QString code, QString message) {
    return MethodResult{Kind::Error, {}, std::move(code), std::move(message)};
}

MethodResult MethodResult::notImplemented() {
    return MethodResult{Kind::NotImplemented, {}, {}, {}};
}

MethodResult MethodResult::noHandler() {
    return MethodResult{Kind::NoHandler, {}, {}, {}};
}

MethodChannel::MethodChannel(QString name) : m_name(std::move(name)) {}

void MethodChannel::setHandler(MethodCallHandler handler) {
    m_handler = std::move(handler);
}

void MethodChannel::invoke(const QString& method, const QVariant& arguments,
                           MethodResultCallback onResult) const {
    if (!m_handler) {
        if (onResult)
            onResult(MethodResult::noHandler());
        return;
    }
    // The handler may keep the callback and answer later, or call it twice by mistake: answer once.
    auto answered = std::make_shared<bool>(false);
    MethodResultCallback once = [answered, onResult = std::move(onResult)](const MethodResult& result) {
        if (*answered)
            return;
        *answered = true;
        if (onResult)
            onResult(result);
    };
    // Copy: the handler may replace itself while it runs.
    const MethodCallHandler handler = m_handler;
    handler(method, arguments, std::move(once));
}

} // namespace qm
