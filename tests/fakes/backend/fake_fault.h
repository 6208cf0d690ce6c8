#pragma once

#include "fakes/backend/fake_http_response.h"

#include <chrono>

namespace qmtest {

// One scripted deviation of a route's next answer. A route consumes its scripted faults one request at a
// time; when none is left (or the fault is `pass`) the route answers normally.
// Note: Qt's network access silently resends a request whose connection dies before the answer (drop,
// truncated body), so such a fault reaches the caller only when it repeats: make it sticky or script it
// three times, and count requests with callCount().
struct FakeFault {
    enum class Kind {
        Pass,          // the route's own answer (after the delay, if any)
        Respond,       // `response` instead of the route's answer
        Hang,          // read the request, never answer (until the server is reset or closed)
        Drop,          // read the request, then close the connection without a byte
        TruncatedBody, // send the headers and part of `response`, then close the connection
    };

    Kind kind = Kind::Pass;
    std::chrono::milliseconds delay{0};
    FakeHttpResponse response;

    static FakeFault pass() { return {}; }
    // A 2xx status lets the route answer normally (so a sequence 503, 503, 200 ends in the real answer);
    // any other status answers with the standard error envelope, code "http_<status>".
    static FakeFault status(int status);
    static FakeFault respond(FakeHttpResponse response);
    static FakeFault envelope(int status, const QString& code,
                              const QString& message = QStringLiteral("Scripted failure"),
                              FakeEnvelopeShape shape = FakeEnvelopeShape::Standard);
    static FakeFault emptyBody(int status = 200);
    static FakeFault nonJson(int status = 200);
    static FakeFault jsonList(int status = 200);
    static FakeFault hang();
    static FakeFault drop();
    static FakeFault truncatedBody(int status = 200);
    // The route's own answer, late.
    static FakeFault delayed(std::chrono::milliseconds delay) { return pass().after(delay); }

    // The same fault, applied only after `delay` (real time: keep it short in tests).
    FakeFault after(std::chrono::milliseconds by) const {
        FakeFault copy = *this;
        copy.delay = by;
        return copy;
    }
};

} // namespace qmtest
