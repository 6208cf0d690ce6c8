// A delivery above the size of one batch (records or bytes) is taken in parts; none of its records is lost,
// and a delivery that cannot be taken at all is reported.

#include "platform/share_intent/share_intent_listener.h"
#include "platform/share_intent/shared_media_record.h"

#include "core/errors/app_exception.h"

#include "intake_support.h"
#include "support/fake_clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using intaketest::FakeShareSource;

// Builds a JSON array of url records. The index keeps every path distinct and the padding brings
// it to pathLength: for index 0 and length 30, the 23 characters of the address get seven more. A
// path already longer than that is left whole.
QString mediaJson(int count, int pathLength) {
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        QString path = QStringLiteral("https://many.example/%1/").arg(i);
        path += QString(qMax(0, pathLength - int(path.size())), QLatin1Char('a'));
        array.append(QJsonObject{{"path", path}, {"type", "url"}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

TEST(SharedMediaParts, OversizedDeliveriesAreDecodedWhole) {
    struct Case {
        const char* name;
        int count;
        int pathLength;
    };
    // The first case is large by count, the second by size: 600 paths of 4000 characters make
    // 2,400,000 bytes, well over 1 MiB.
    for (const Case& c : {Case{"more records than one batch", 2500, 30},
                          Case{"more bytes than one batch", 600, 4000}}) {
        SCOPED_TRACE(c.name);
        const QString json = mediaJson(c.count, c.pathLength);
        const QList<qm::SharedMediaRecord> records = qm::SharedMediaJson::decode(json);
        ASSERT_EQ(records.size(), c.count);
        EXPECT_TRUE(records.last().path.startsWith(QStringLiteral("https://many.example/%1/").arg(c.count - 1)));
    }
}

TEST(SharedMediaParts, TheListenerTakesAnOversizedBatchInPartsAndKeepsEveryRecord) {
    intaketest::LogCapture log;
    qmtest::FakeClock clock;
    auto source = std::make_shared<FakeShareSource::State>();
    QStringList processed;
    int parts = 0;
    std::vector<qm::ShareProcessingResult> results;
    // The callbacks hold references to the locals above, which are declared first so that they
    // outlive the listener.
    qm::ShareIntentListener listener(
        std::make_unique<FakeShareSource>(source), [&](qm::ShareProcessingResult r) { results.push_back(r); },
        [&](qm::SharedMediaRecord r) -> QCoro::Task<void> {
            processed << r.path;
            co_return;
        },
        [&]() -> QCoro::Task<void> {
            // Counts the parts, as this callback runs once for each part and not once for each
            // record.
            ++parts;
            co_return;
        },
        clock);
    // Starting the listener has to come first, because the fake source has no handlers to call
    // until the listener subscribes.
    listener.initialize();
    clock.advance(2s);

    const QList<qm::SharedMediaRecord> batch = qm::SharedMediaJson::decode(mediaJson(2500, 30));
    source->onBatch(batch);
    intaketest::settle();
    ASSERT_EQ(processed.size(), 2500);
    // Comparing both ends with the decoded batch shows that the parts were taken in order.
    EXPECT_EQ(processed.first(), batch.first().path);
    EXPECT_EQ(processed.last(), batch.last().path);
    EXPECT_EQ(parts, 3) << "at most " << qm::SharedMediaJson::kMaxRecords << " records a part";

    // Records of 4 KB: a part holds at most 1 MiB of them.
    processed.clear();
    parts = 0;
    source->onBatch(qm::SharedMediaJson::decode(mediaJson(600, 4000)));
    intaketest::settle();
    EXPECT_EQ(processed.size(), 600);
    // One part has room for at most 262 paths of 4000 bytes, so 600 of them need three parts
    // although their number is far below the first batch's.
    EXPECT_EQ(parts, 3);
    EXPECT_TRUE(results.empty());

    // A delivery that does not decode is not dropped silently.
    source->onError(std::make_exception_ptr(qm::ValidationException(QStringLiteral("not a JSON array"))));
    // The one result is this failure; the two oversized deliveries reported nothing.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<qm::ShareError>(results.front()));
    listener.dispose();
}

} // namespace
