/*
 * Builds the scripted faults as plain values: each factory picks a kind and, where one is needed,
 * the response to send. Those that answer with a full response go through respond(), so they
 * differ only in status and body.
 */
#include "fakes/backend/fake_fault.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qmtest {

FakeFault FakeFault::status(int status) {
    // Any status from 200 to 299 yields pass, so 204 also gives the route's own answer, not an
    // empty one.
    if (status >= 200 && status < 300)
        return pass();
    return envelope(status, QStringLiteral("http_%1").arg(status));
}

FakeFault FakeFault::respond(FakeHttpResponse response) {
    FakeFault fault;
    fault.kind = Kind::Respond;
    fault.response = std::move(response);
    return fault;
}

FakeFault FakeFault::envelope(int status, const QString& code, const QString& message,
                              FakeEnvelopeShape shape) {
    return respond(FakeHttpResponse::error(status, code, message, shape));
}

FakeFault FakeFault::emptyBody(int status) {
    return respond(FakeHttpResponse::raw(status, {}, "application/json"));
}

FakeFault FakeFault::nonJson(int status) {
    return respond(FakeHttpResponse::raw(status, "<html><body>Bad gateway</body></html>", "text/html"));
}

FakeFault FakeFault::jsonList(int status) {
    // Valid JSON whose top level is an array, for callers that expect an object.
    return respond(FakeHttpResponse::json(status, QJsonArray{QJsonObject{{"id", "x"}}}));
}

FakeFault FakeFault::hang() {
    FakeFault fault;
    fault.kind = Kind::Hang;
    return fault;
}

FakeFault FakeFault::drop() {
    FakeFault fault;
    fault.kind = Kind::Drop;
    return fault;
}

FakeFault FakeFault::truncatedBody(int status) {
    FakeFault fault;
    fault.kind = Kind::TruncatedBody;
    // The 64 characters of padding give the body some length to be cut short.
    fault.response =
        FakeHttpResponse::json(status, QJsonObject{{"data", QJsonArray{}}, {"padding", QString(64, 'x')}});
    return fault;
}

} // namespace qmtest
