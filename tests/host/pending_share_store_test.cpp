#include "host/pending_share_store.h"

#include "pending_share_writer.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QLockFile>
#include <QSettings>

#include <gtest/gtest.h>

using qm::host::PendingShare;
using qm::host::SettingsPendingShareStore;

namespace {

const QString kGroup = QStringLiteral("group.app.quillmere");

class PendingShareStoreTest : public ::testing::Test {
protected:
    QString base() const { return qmtest::tempRoot() + QStringLiteral("/config"); }
    SettingsPendingShareStore store() const {
        return SettingsPendingShareStore(base(), std::chrono::milliseconds(0));
    }
    QString file() const { return qmtest::pendingShareFile(base(), kGroup); }
};

TEST_F(PendingShareStoreTest, TakesThePendingShareOnceAndRemovesIt) {
    qmtest::writePendingShare(base(), kGroup,
                              {{QStringLiteral("type"), QStringLiteral("url")},
                               {QStringLiteral("url"), QStringLiteral("https://a.example")},
                               {QStringLiteral("message"), QStringLiteral("Hello, world")}});
    auto s = store();
    const std::optional<PendingShare> share = s.take(kGroup);
    ASSERT_TRUE(share.has_value());
    EXPECT_EQ(share->type, QStringLiteral("url"));
    EXPECT_EQ(share->url, QStringLiteral("https://a.example"));
    EXPECT_EQ(share->message, QStringLiteral("Hello, world"));
    EXPECT_EQ(share->path, std::nullopt);
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_FALSE(s.take(kGroup).has_value());
}

TEST_F(PendingShareStoreTest, OtherDefaultsOfTheGroupStayPrivate) {
    qmtest::writePendingShare(base(), kGroup, {{QStringLiteral("url"), QStringLiteral("https://a.example")}},
                              {{QStringLiteral("extension/lastShare"), QStringLiteral("1")}});
    auto s = store();
    ASSERT_TRUE(s.take(kGroup).has_value());
    ASSERT_TRUE(QFile::exists(file()));
    EXPECT_EQ(QFile::permissions(file()) &
                  ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
              QFile::Permissions());
    EXPECT_EQ(QSettings(file(), QSettings::IniFormat).value(QStringLiteral("extension/lastShare")),
              QVariant(QStringLiteral("1")));
    EXPECT_FALSE(s.take(kGroup).has_value());
}

TEST_F(PendingShareStoreTest, ValuesThatAreNotTextCountAsAbsent) {
    qmtest::writePendingShare(base(), kGroup, {{QStringLiteral("url"), QStringLiteral("https://a.example")}});
    {
        QSettings settings(file(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("QuillmerePendingShare/message"), QStringList{"a", "b"});
        settings.setValue(QStringLiteral("QuillmerePendingShare/path"), 42);
    }
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    const auto share = store().take(kGroup);
    ASSERT_TRUE(share.has_value());
    EXPECT_EQ(share->message, std::nullopt);
    EXPECT_EQ(share->url, QStringLiteral("https://a.example"));
}

struct RefusalCase {
    const char* name;
    std::function<void(const QString& folder, const QString& file)> spoil;
};

class PendingShareRefusal : public PendingShareStoreTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PendingShareRefusal, LeavesTheHandoffUntouched) {
    qmtest::writePendingShare(base(), kGroup, {{QStringLiteral("url"), QStringLiteral("https://a.example")}});
    const QString folder = base() + QLatin1Char('/') + kGroup;
    GetParam().spoil(folder, file());
    QLockFile holder(folder + QStringLiteral("/") + SettingsPendingShareStore::lockFileName(kGroup));
    if (std::string(GetParam().name) == "lock_held") {
        ASSERT_TRUE(holder.tryLock(0));
    }
    const QByteArray before = [&] {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_FALSE(store().take(kGroup).has_value());
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

const auto kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

INSTANTIATE_TEST_SUITE_P(
    Cases, PendingShareRefusal,
    ::testing::Values(RefusalCase{"lock_held", [](const QString&, const QString&) {}},
                      RefusalCase{"folder_open_to_others",
                                  [](const QString& folder, const QString&) {
                                      QFile::setPermissions(folder, kPrivateFolder | QFile::ReadOther |
                                                                        QFile::ExeOther);
                                  }},
                      RefusalCase{"file_open_to_the_group",
                                  [](const QString&, const QString& file) {
                                      QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner |
                                                                      QFile::ReadGroup);
                                  }},
                      RefusalCase{"file_is_a_link",
                                  [](const QString& folder, const QString& file) {
                                      const QString real = folder + QStringLiteral("/real.conf");
                                      QFile::rename(file, real);
                                      QFile::link(real, file);
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PendingShareStoreTest, GroupMustBeAPlainFolderName) {
    const auto s = store();
    for (const QString& group : {QStringLiteral("../config"), QStringLiteral("a/b"),
                                 QStringLiteral(".hidden"), QString(), QStringLiteral("..")})
        EXPECT_TRUE(s.folderFor(group).isEmpty()) << group.toStdString();
    EXPECT_EQ(s.folderFor(kGroup), base() + QLatin1Char('/') + kGroup);
}

TEST_F(PendingShareStoreTest, NothingStoredGivesNothing) {
    auto s = store();
    EXPECT_FALSE(s.take(kGroup).has_value());
    qmtest::writePendingShare(base(), kGroup, {}, {{QStringLiteral("other"), QStringLiteral("1")}});
    EXPECT_FALSE(s.take(kGroup).has_value());
    EXPECT_TRUE(QFile::exists(file()));
}

} // namespace
