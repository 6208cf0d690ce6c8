// Taking a photo for the editor: which camera is used, when the button shows, and what a photo becomes.

#include "editor_fixture.h"

#include "core/errors/app_exception.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using qmtest::EditorFixture;

qm::CameraInput camera(const char* id, bool back, bool isDefault) {
    return {QByteArray(id), QString::fromLatin1(id), back, isDefault};
}

TEST(PreferredCamera, RearFirstThenTheSystemDefaultThenTheFirst) {
    struct Case {
        QList<qm::CameraInput> inputs;
        QByteArray chosen;
    };
    const Case cases[] = {
        {{camera("front", false, true), camera("rear", true, false)}, "rear"},
        {{camera("usb", false, false), camera("built-in", false, true)}, "built-in"},
        {{camera("first", false, false), camera("second", false, false)}, "first"},
        {{camera("only", false, false)}, "only"},
    };
    for (const Case& c : cases) {
        const std::optional<qm::CameraInput> chosen = qm::preferredCamera(c.inputs);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->id, c.chosen);
    }
    EXPECT_FALSE(qm::preferredCamera({}).has_value());
}

TEST_F(EditorFixture, TheCameraButtonShowsOnlyWhenACameraExists) {
    auto without = makeEditor();
    EXPECT_FALSE(without->cameraAvailable());

    cameras = {camera("rear", true, false)};
    auto with = makeEditor();
    EXPECT_TRUE(with->cameraAvailable());

    // A camera unplugged while the editor is open hides the button.
    cameras.clear();
    with->refreshState();
    EXPECT_FALSE(with->cameraAvailable());
}

TEST_F(EditorFixture, APhotoIsOptimisedAndAttachedAsAFile) {
    filesPrivateByDefault = true;
    const QString optimised = makeFile(QStringLiteral("photo-small.jpg"), 200000);
    QStringList optimisedFrom;
    optimizePhoto = [&](QString path) -> QCoro::Task<QString> {
        optimisedFrom.append(path);
        co_return QString(optimised); // a copy: QCoro moves from what it returns
    };
    const QString raw = makeFile(QStringLiteral("photo-raw.jpg"), 9000000);
    auto vm = makeEditor();
    vm->setFileMode(true);
    vm->photoTaken(raw);
    settle(*vm);
    EXPECT_EQ(optimisedFrom, QStringList{raw});
    EXPECT_EQ(vm->pickedPath(), optimised);
    EXPECT_EQ(vm->fileName(), QStringLiteral("photo-small.jpg"));
    EXPECT_EQ(vm->extensionLabel(), QStringLiteral("JPG"));
    EXPECT_TRUE(vm->hasAttachment());
    EXPECT_TRUE(vm->dirty());
    EXPECT_TRUE(vm->isPrivate()) << "a new file follows the files' privacy default";
    // A raw photo outside the camera's own folder is never deleted.
    EXPECT_TRUE(QFile::exists(raw));
    EXPECT_TRUE(prompter.snackBarTexts().isEmpty());

    consentAnswers = {true};
    saveAndSettle(*vm);
    const QList<qm::LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().sourceType(), QStringLiteral("image"));
    ASSERT_TRUE(all.first().localMediaPath().has_value());
}

TEST_F(EditorFixture, TheCamerasOwnFileGoesOnceASmallerCopyWasMade) {
    const QString folder = qm::PhotoCamera::photoFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString raw = folder + QStringLiteral("/photo-test-raw.jpg");
    {
        QFile file(raw);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.resize(4000);
    }
    const QString optimised = makeFile(QStringLiteral("photo-opt.jpg"), 1000);
    optimizePhoto = [&](QString) -> QCoro::Task<QString> { co_return QString(optimised); };
    auto vm = makeEditor();
    vm->setFileMode(true);
    vm->photoTaken(raw);
    settle(*vm);
    EXPECT_EQ(vm->pickedPath(), optimised);
    EXPECT_FALSE(QFile::exists(raw));
}

TEST_F(EditorFixture, APhotoTooLargeAfterOptimisingIsRefused) {
    const QString big = makeFile(QStringLiteral("photo-big.jpg"), 10485761);
    optimizePhoto = [&](QString) -> QCoro::Task<QString> { co_return QString(big); };
    auto vm = makeEditor();
    vm->setFileMode(true);
    vm->photoTaken(makeFile(QStringLiteral("raw.jpg"), 100));
    settle(*vm);
    EXPECT_FALSE(vm->hasAttachment());
    EXPECT_FALSE(vm->pickedPath().has_value());
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("File is too large (max 10 MB)")});
}

TEST_F(EditorFixture, AFailureOnTheWayOrFromTheCameraSaysThePhotoWasNotTaken) {
    optimizePhoto = [](QString) -> QCoro::Task<QString> {
        throw qm::StorageException(QStringLiteral("disk full"));
        co_return QString();
    };
    auto vm = makeEditor();
    vm->setFileMode(true);
    vm->photoTaken(makeFile(QStringLiteral("raw.jpg"), 100));
    settle(*vm);
    EXPECT_FALSE(vm->hasAttachment());
    vm->cameraFailed();
    EXPECT_EQ(prompter.snackBarTexts(),
              (QStringList{QStringLiteral("Could not take a photo"), QStringLiteral("Could not take a photo")}));
}

} // namespace

namespace {

TEST_F(EditorFixture, ASmallPhotoLeavesTheCamerasPrivateFolderOnceTheLinkHoldsItsCopy) {
    const QString folder = qm::PhotoCamera::photoFolder();
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions())
        << "only this user reads the photos";
    EXPECT_NE(QFileInfo(folder).absolutePath(), QDir(QDir::tempPath()).absolutePath())
        << "not a fixed folder of the shared system temporary folder";
    const QString photo = folder + QStringLiteral("/photo-small.jpg");
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.resize(1500);
    }
    // Small enough: the optimiser hands the camera's own file on.
    auto vm = makeEditor();
    vm->setFileMode(true);
    vm->photoTaken(photo);
    settle(*vm);
    ASSERT_EQ(vm->pickedPath(), photo);
    consentAnswers = {false};
    saveAndSettle(*vm);
    ASSERT_EQ(allLinks().size(), 1);
    EXPECT_FALSE(QFile::exists(photo));
}

} // namespace
