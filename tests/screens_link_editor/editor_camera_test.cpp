// Taking a photo for the editor: which camera is used, when the button shows, and what a photo becomes.
// The computer's cameras are the one part that stands in; the photo goes through the application's own
// optimiser and file storage.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_signed_in_fixture.h"

#include "core/errors/app_exception.h"
#include "core/utils/image_optimiser.h"
#include "presentation/view_models/link_editor/photo_camera.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace {

using qm::LinkEditorViewModel;
using qmtest::EditorSignedInTest;

qm::CameraInput camera(const char* id, bool back, bool isDefault) {
    return {QByteArray(id), QString::fromLatin1(id), back, isDefault};
}

// A real photo of `width` x `height` pixels at `path`.
QString writePhoto(const QString& path, int width, int height) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(40, 90, 160));
    painter.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(230, 200, 60));
    painter.end();
    EXPECT_TRUE(image.save(path, "JPG", 95));
    return path;
}

QString pickedPath(const QString& name) {
    return qmtest::tempRoot() + QStringLiteral("/picked/") + name;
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

TEST_F(EditorSignedInTest, TheCameraButtonShowsOnlyWhenACameraExists) {
    auto cameras = std::make_shared<QList<qm::CameraInput>>();
    const auto attached = [cameras](qm::LinkEditorDeps& deps) { deps.cameraInputs = [cameras] { return *cameras; }; };
    LinkEditorViewModel& without = editor(std::nullopt, std::nullopt, attached);
    EXPECT_FALSE(without.cameraAvailable());

    *cameras = {camera("rear", true, false)};
    LinkEditorViewModel& with = editor(std::nullopt, std::nullopt, attached);
    EXPECT_TRUE(with.cameraAvailable());

    // A camera unplugged while the editor is open hides the button.
    cameras->clear();
    with.refreshState();
    EXPECT_FALSE(with.cameraAvailable());
}

TEST_F(EditorSignedInTest, APhotoIsOptimisedAndAttachedAsAFile) {
    privacyDefaults(false, true);
    const QString raw = writePhoto(pickedPath(QStringLiteral("photo-raw.jpg")), 2400, 1800);
    const qint64 rawBytes = QFileInfo(raw).size();
    LinkEditorViewModel& vm = editor();
    vm.setFileMode(true);
    vm.photoTaken(raw);
    settle(vm);
    ASSERT_TRUE(vm.pickedPath().has_value());
    const QString optimised = *vm.pickedPath();
    EXPECT_NE(optimised, raw) << "a smaller copy was made";
    const QSize size = QImageReader(optimised).size();
    EXPECT_EQ(std::max(size.width(), size.height()), qm::ImageOptimizer::kMaxSide);
    EXPECT_LT(QFileInfo(optimised).size(), rawBytes);
    EXPECT_EQ(vm.fileName(), QFileInfo(optimised).fileName());
    EXPECT_EQ(vm.extensionLabel(), QStringLiteral("JPG"));
    EXPECT_TRUE(vm.hasAttachment());
    EXPECT_TRUE(vm.dirty());
    EXPECT_TRUE(vm.isPrivate()) << "a new file follows the files' privacy default";
    // A raw photo outside the camera's own folder is never deleted.
    EXPECT_TRUE(QFile::exists(raw));
    EXPECT_TRUE(prompter.snackBarTexts().isEmpty());

    prompter.confirmAnswers = {true};
    saveAndSettle(vm);
    const QList<qm::LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().sourceType(), QStringLiteral("image"));
    EXPECT_TRUE(all.first().isPrivate());
    ASSERT_TRUE(all.first().localMediaPath().has_value());
    EXPECT_TRUE(storedFileExists(*all.first().localMediaPath()));
}

TEST_F(EditorSignedInTest, TheCamerasOwnFileGoesOnceASmallerCopyWasMade) {
    const QString raw = writePhoto(qm::PhotoCamera::photoFolder() + QStringLiteral("/photo-test-raw.jpg"), 2000, 1500);
    LinkEditorViewModel& vm = editor();
    vm.setFileMode(true);
    vm.photoTaken(raw);
    settle(vm);
    ASSERT_TRUE(vm.pickedPath().has_value());
    EXPECT_NE(*vm.pickedPath(), raw);
    EXPECT_TRUE(QFile::exists(*vm.pickedPath()));
    EXPECT_FALSE(QFile::exists(raw));
}

TEST_F(EditorSignedInTest, APhotoTooLargeAfterOptimisingIsRefused) {
    // Not a picture the optimiser can read: it is handed on as it is, and it is too large.
    const QString big = pickedFile(QStringLiteral("photo-big.jpg"), 10485761);
    LinkEditorViewModel& vm = editor();
    vm.setFileMode(true);
    vm.photoTaken(big);
    settle(vm);
    EXPECT_FALSE(vm.hasAttachment());
    EXPECT_FALSE(vm.pickedPath().has_value());
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("File is too large (max 10 MB)")});
}

TEST_F(EditorSignedInTest, AFailureOnTheWayOrFromTheCameraSaysThePhotoWasNotTaken) {
    // The application's optimiser hands the photo on whatever happens; a failure on the way is made here.
    LinkEditorViewModel& vm = editor(std::nullopt, std::nullopt, [](qm::LinkEditorDeps& deps) {
        deps.optimizePhoto = [](QString) -> QCoro::Task<QString> {
            throw qm::StorageException(QStringLiteral("disk full"));
            co_return QString();
        };
    });
    vm.setFileMode(true);
    vm.photoTaken(writePhoto(pickedPath(QStringLiteral("raw.jpg")), 100, 100));
    settle(vm);
    EXPECT_FALSE(vm.hasAttachment());
    vm.cameraFailed();
    EXPECT_EQ(prompter.snackBarTexts(),
              (QStringList{QStringLiteral("Could not take a photo"), QStringLiteral("Could not take a photo")}));
}

TEST_F(EditorSignedInTest, ASmallPhotoLeavesTheCamerasPrivateFolderOnceTheLinkHoldsItsCopy) {
    const QString folder = qm::PhotoCamera::photoFolder();
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions())
        << "only this user reads the photos";
    EXPECT_NE(QFileInfo(folder).absolutePath(), QDir(QDir::tempPath()).absolutePath())
        << "not a fixed folder of the shared system temporary folder";
    // Small enough: the optimiser hands the camera's own file on.
    const QString photo = writePhoto(folder + QStringLiteral("/photo-small.jpg"), 640, 480);
    LinkEditorViewModel& vm = editor();
    vm.setFileMode(true);
    vm.photoTaken(photo);
    settle(vm);
    ASSERT_EQ(vm.pickedPath(), photo);
    prompter.confirmAnswers = {false};
    saveAndSettle(vm);
    ASSERT_EQ(allLinks().size(), 1);
    ASSERT_TRUE(allLinks().first().localMediaPath().has_value());
    EXPECT_TRUE(storedFileExists(*allLinks().first().localMediaPath()));
    EXPECT_FALSE(QFile::exists(photo));
}

} // namespace
