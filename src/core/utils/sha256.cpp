/*
 * Feeds data in pieces to an OpenSSL digest context; addData may be called repeatedly, and result
 * comes last, once.
 */
#include "core/utils/sha256.h"

#include <openssl/evp.h>

#include <new>

namespace qm {

struct Sha256::Context {
    EVP_MD_CTX* ctx = nullptr;
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : m_context(std::make_unique<Context>()) {
    m_context->ctx = EVP_MD_CTX_new();
    // A throw here still frees the context, because m_context is already built and its destructor
    // runs.
    if (!m_context->ctx || EVP_DigestInit_ex(m_context->ctx, EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

// Defined here because unique_ptr needs the complete Context to delete it.
Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView data) {
    EVP_DigestUpdate(m_context->ctx, data.data(), size_t(data.size()));
}

QByteArray Sha256::result() {
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->ctx, reinterpret_cast<unsigned char*>(digest.data()), &length);
    digest.truncate(int(length));
    return digest;
}

QByteArray Sha256::hash(QByteArrayView data) {
    Sha256 sha;
    sha.addData(data);
    return sha.result();
}

} // namespace qm
