/*
 * Checks the application's exception types and the helpers that sort, describe and wrap them. The
 * first tests cover text forms, the class hierarchy and the stored cause; the later ones cover the
 * split between expected failures and programming errors. rethrowWrapped depends on that split: an
 * expected failure comes out as the requested type with the original as its cause, and other
 * errors pass unchanged. The tests share no state.
 */
#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/errors/programming_error.h"
#include "core/errors/rethrow_wrapped.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(AppException, TextFormIsKindColonMessage) {
    EXPECT_EQ(ValidationException(QStringLiteral("Team name must not be empty")).toString(),
              QStringLiteral("ValidationException: Team name must not be empty"));
    // An empty message falls back to "Server error"; a given one is kept as it is.
    EXPECT_EQ(makeHttpException({}).toString(), QStringLiteral("HttpException: Server error"));
    EXPECT_EQ(makeHttpException(QStringLiteral("Bad Gateway")).message(), QStringLiteral("Bad Gateway"));
    // what() returns a C string, so the characters are compared, not the pointers.
    EXPECT_STREQ(DatabaseException(QStringLiteral("Failed to save link")).what(),
                 "DatabaseException: Failed to save link");
}

TEST(AppException, HierarchyCatchesAsDeclared) {
    bool caughtAsNetwork = false;
    try {
        throw makeHttpException({});
    } catch (const NetworkException&) {
        caughtAsNetwork = true;
    }
    EXPECT_TRUE(caughtAsNetwork);

    // The reverse must not hold: a plain NetworkException passes the inner HttpException handler
    // by. The outer handler only keeps it from ending the test.
    bool caughtAsHttp = false;
    try {
        try {
            throw NetworkException(QStringLiteral("Connection failed"));
        } catch (const HttpException&) {
            caughtAsHttp = true;
        }
    } catch (const NetworkException&) {
    }
    EXPECT_FALSE(caughtAsHttp);

    // Wrapping each throw in a function lets one loop check types that have nothing in common but
    // their base. A type not derived from AppException would escape the loop and fail the test.
    const std::vector<std::function<void()>> throwers = {
        [] { throw NetworkException(QStringLiteral("x")); },
        [] { throw HttpException(QStringLiteral("x")); },
        [] { throw ValidationException(QStringLiteral("x")); },
        [] { throw StorageException(QStringLiteral("x")); },
        [] { throw DatabaseException(QStringLiteral("x")); },
        [] { throw AccountConflictException(QStringLiteral("x"), QStringLiteral("google")); },
        [] { throw RecentAuthRequiredException(QStringLiteral("x")); },
        [] { throw MergeAlreadyInFlightException(QStringLiteral("x")); },
        [] { throw MergeDisabledException(QStringLiteral("x")); },
    };
    for (const auto& thrower : throwers) {
        bool caught = false;
        try {
            thrower();
        } catch (const AppException&) {
            caught = true;
        }
        EXPECT_TRUE(caught);
    }
}

TEST(AppException, AccountConflictCarriesProviderAndNoCause) {
    const AccountConflictException e(QStringLiteral("already linked"), QStringLiteral("apple"));
    EXPECT_EQ(e.provider(), QStringLiteral("apple"));
    // With no cause given, the stored exception_ptr is null and tests as false.
    EXPECT_FALSE(e.cause());
}

// The cause is held as an exception_ptr, so the original error, not just its text, stays available
// to errorText.
TEST(AppException, CauseIsKept) {
    const auto inner = std::make_exception_ptr(std::runtime_error("disk I/O error"));
    const DatabaseException e(QStringLiteral("Failed to save link"), inner);
    EXPECT_EQ(errorText(e.cause()), QStringLiteral("disk I/O error"));
}

// Application exceptions and std::runtime_error count as expected. ProgrammingError and
// std::out_of_range, a std::logic_error, do not. Type names come without their namespace.
TEST(ErrorText, DistinguishesExpectedFailuresFromProgrammingErrors) {
    EXPECT_TRUE(isExpectedFailure(std::make_exception_ptr(ValidationException(QStringLiteral("x")))));
    EXPECT_TRUE(isExpectedFailure(std::make_exception_ptr(std::runtime_error("io"))));
    EXPECT_FALSE(isExpectedFailure(std::make_exception_ptr(ProgrammingError("two rows"))));
    EXPECT_FALSE(isExpectedFailure(std::make_exception_ptr(std::out_of_range("index"))));
    EXPECT_EQ(errorTypeName(std::make_exception_ptr(ValidationException(QStringLiteral("x")))),
              QStringLiteral("ValidationException"));
    EXPECT_EQ(errorTypeName(std::make_exception_ptr(std::runtime_error("x"))),
              QStringLiteral("runtime_error"));
    // A null exception_ptr has a text form too, so callers need not test for it first.
    EXPECT_EQ(errorText({}), QStringLiteral("null"));
}

TEST(RethrowWrapped, WrapsExpectedFailuresAndLetsProgrammingErrorsPass) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        bool wrapped;
        const char* passedText; // what() of the unchanged error, when it passes
    };
    const Case cases[] = {
        {"database failure", [] { throw std::runtime_error("disk I/O error"); }, true, nullptr},
        {"application exception", [] { throw ValidationException(QStringLiteral("Invalid data: title")); },
         true, nullptr},
        {"programming error", [] { throw ProgrammingError("two rows for one id"); }, false,
         "two rows for one id"},
        {"logic error", [] { throw std::out_of_range("index 3"); }, false, "index 3"},
        {"not an exception object", [] { throw 42; }, false, nullptr},
    };
    // Each case is thrown, passed through rethrowWrapped, and kept as an exception_ptr. It is then
    // thrown once more so that the handlers below can tell its type.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::exception_ptr raised;
        try {
            try {
                c.thrower();
            } catch (...) {
                // Must be called inside a catch block, since it works on the exception being
                // handled.
                rethrowWrapped<DatabaseException>(QStringLiteral("Failed to save link"));
            }
        } catch (...) {
            raised = std::current_exception();
        }
        ASSERT_TRUE(raised);
        try {
            std::rethrow_exception(raised);
        } catch (const DatabaseException& e) {
            // Handlers are tried in order, so the wrapped type stands before the general one.
            EXPECT_TRUE(c.wrapped);
            EXPECT_EQ(e.message(), QStringLiteral("Failed to save link"));
            EXPECT_TRUE(e.cause());
        } catch (const std::exception& e) {
            EXPECT_FALSE(c.wrapped);
            // Null for the cases that should be wrapped; if one lands here, the check above has
            // already failed it.
            if (c.passedText) {
                EXPECT_STREQ(e.what(), c.passedText);
            }
        } catch (int value) {
            // The thrown 42 is no std::exception, so it needs its own handler; it must come
            // through unwrapped.
            EXPECT_FALSE(c.wrapped);
            EXPECT_EQ(value, 42);
        }
    }
    // No exception is being handled here, so there is nothing to wrap, and the call itself is
    // reported as a programming error.
    EXPECT_THROW(rethrowWrapped<DatabaseException>(QStringLiteral("x")), ProgrammingError);
}
