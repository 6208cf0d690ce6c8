#pragma once

class QUrl;

namespace qm::host {

// Access to a file that the sandbox grants only on request (files opened or dropped from outside).
// The portable build has no sandbox, so nothing is ever granted and nothing needs stopping.
class SecurityScopedAccess {
public:
    virtual ~SecurityScopedAccess() = default;
    // Whether access was granted; only then must `stop` follow.
    virtual bool start(const QUrl& url) = 0;
    virtual void stop(const QUrl& url) = 0;
};

class NoSecurityScopedAccess final : public SecurityScopedAccess {
public:
    bool start(const QUrl&) override { return false; }
    void stop(const QUrl&) override {}
};

} // namespace qm::host
