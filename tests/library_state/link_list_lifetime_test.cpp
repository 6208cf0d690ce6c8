// A screen owns its list model and may close while the model waits on the database.
#include "library_fixture.h"

#include "presentation/state/link_list_model.h"
#include "support/run_task.h"

namespace qmtest {
namespace {

using qm::LinkListModel;

class LinkListLifetimeTest : public LibraryTest {};

TEST_F(LinkListLifetimeTest, AModelDestroyedDuringAPageReadIsNotTouchedWhenTheReadEnds) {
    QList<FixtureLink> library;
    for (int i = 0; i < 6; ++i)
        library.append({.id = QStringLiteral("l%1").arg(i), .workspace = kUser, .title = QStringLiteral("t%1").arg(i),
                        .created = 100 + i, .updated = 100 + i, .tags = {QStringLiteral("tag")}});
    insertAll(library);
    for (const char* search : {"", "t1"}) {
        SCOPED_TRACE(search);
        auto model = std::make_unique<LinkListModel>(*db, nullptr, 5);
        qm::LinkListRequest request{.userId = kUser, .scope = {true, kUser}};
        if (*search)
            request.searchText = QString::fromLatin1(search);
        model->setRequest(request);
        model.reset(); // the read is in flight
        // Every read queued before this one has finished when it returns; the old read resumed into a freed
        // model here (AddressSanitizer reports it).
        runTask(db->select(QStringLiteral("SELECT 1"), {}));
        runTask(db->select(QStringLiteral("SELECT 1"), {}));
    }
}

} // namespace
} // namespace qmtest
