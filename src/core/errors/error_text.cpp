/*
 * Turns a caught exception pointer into a text, a type name or a verdict on whether the failure
 * was expected. Each function handles a null pointer first, then rethrows the error and lets the
 * catch clauses find its type, so the derived types must stand before std::exception.
 */
#include "core/errors/error_text.h"

#include "core/errors/app_exception.h"

#include <stdexcept>
#include <typeinfo>

#include <cxxabi.h>

namespace qm {

namespace {
QString demangled(const char* name) {
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // Falls back to the raw name when demangling fails. The text is copied here because the buffer
    // is freed next.
    QString result = QString::fromLatin1(status == 0 && out ? out : name);
    std::free(out);
    // Drops the scopes: in "qm::HttpClientException" the separator is at 2, so mid(4) leaves
    // "HttpClientException".
    const auto sep = result.lastIndexOf(QStringLiteral("::"));
    return sep >= 0 ? result.mid(sep + 2) : result;
}
} // namespace

QString errorText(const std::exception_ptr& error) {
    if (!error)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& s) {
        return s;
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString errorTypeName(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return e.typeName();
    } catch (const std::exception& e) {
        return demangled(typeid(e).name());
    } catch (...) {
        return QStringLiteral("Object");
    }
}

bool isExpectedFailure(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const AppException&) {
        return true;
    } catch (const std::logic_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is not a std::logic_error; without this clause the std::exception one
        // below would report it as expected.
        return false;
    } catch (const std::exception&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace qm
