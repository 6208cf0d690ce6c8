#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace qm {

// Streaming SHA-256 over OpenSSL's libcrypto, which uses the processor's SHA instructions where present
// (Qt's own implementation is portable C and markedly slower on large captured files).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(QByteArrayView data);
    // The 32-byte digest; the object is finished afterwards.
    QByteArray result();

    static QByteArray hash(QByteArrayView data);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace qm
