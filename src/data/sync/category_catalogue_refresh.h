#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qm {

class AppDatabase;
class MobileCategoryRemoteSource;

// Pulls the global category catalogue again, outside a sync, when the interface language changes: the
// stored category names are shown as they are, so without it they would keep the old language until the
// next sync. Only a signed-in user asks (the guest's categories come from no server). Each pull supersedes
// the ones before it: an answer that arrives after a newer pull began, or after the user changed, writes
// nothing.
class CategoryCatalogueRefresh : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::shared_ptr<MobileCategoryRemoteSource> remote;
        AppDatabase* database = nullptr;
        // The catalogue locale of the interface language as stored now.
        std::function<QString()> locale;
        // The signed-in user's id; none for the guest.
        std::function<std::optional<QString>()> signedInUser;
    };

    explicit CategoryCatalogueRefresh(Inputs inputs, QObject* parent = nullptr);
    ~CategoryCatalogueRefresh() override;

    // Starts a pull in the current language for the signed-in user; returns at once.
    void refresh();
    // No answer is written after this: for the end of the database.
    void close();
    // Completes once no answer is being written (a pending fetch is dropped by close()).
    QCoro::Task<void> waitUntilIdle();

Q_SIGNALS:
    void becameIdle();

private:
    struct Shared {
        quint64 generation = 0;
        bool closed = false;
        int writing = 0;
    };
    static QCoro::Task<void> pull(QPointer<CategoryCatalogueRefresh> self, std::shared_ptr<Shared> shared,
                                  std::shared_ptr<MobileCategoryRemoteSource> remote, quint64 generation,
                                  QString locale, QString userId);

    Inputs m_in;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace qm
