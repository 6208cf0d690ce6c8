#pragma once

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class QQuickItem;

namespace qm {
class AppContainer;
class HomeViewModel;
} // namespace qm
namespace qmtest {
class InMemorySecureStorage;
class ScriptedPlatformActions;
class ScriptedPrompter;
class WatchedAuthRepository;
} // namespace qmtest

// The home screen's view model over the application's own container for the guest, on a real database of its
// own, for Quick Tests that show the home page and change the library through the repositories, the theme and
// the interface language while it is shown.
class HomeHarness : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ viewModel NOTIFY viewModelChanged)
public:
    explicit HomeHarness(QObject* parent = nullptr);
    ~HomeHarness() override;

    QObject* viewModel() const;
    // A new, empty library and its home screen (the previous ones go); English, light theme.
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    // Saves a link through the link repository, created `ageDays` ago, with tags (made where missing) through
    // the tag repository; returns its id. A file capture (`sourceType` "document_pdf", …) has no address.
    Q_INVOKABLE QString saveLink(const QString& title, const QString& url, const QString& sourceType, int ageDays,
                                 const QStringList& tagNames = {}, const QString& processingState = QString());
    Q_INVOKABLE bool deleteLink(const QString& linkId);
    // True once the home list has `rows` rows and has read everything asked for.
    Q_INVOKABLE bool listSettled(int rows) const;
    Q_INVOKABLE void setDarkTheme(bool dark);
    Q_INVOKABLE void setLanguage(const QString& code);
    // Deletes what was let go of with deleteLater, as the event loop does when it turns before the window's
    // next frame: anything still pointing at it is then left dangling until that frame.
    Q_INVOKABLE void deleteReleased();
    // The tag ids the list is filtered by.
    Q_INVOKABLE QStringList filteredTagIds() const;

    // What the window shows now where `item` lies: the pixels its last frame put on the screen (not a new
    // rendering of the scene, which would draw every cached layer afresh), as an opaque image.
    Q_INVOKABLE QVariant shownPixels(QQuickItem* item) const;
    Q_INVOKABLE bool samePixels(const QVariant& a, const QVariant& b) const;
    // The highest luminance (0..1) of the shown pixels of `item`: a text's glyphs.
    Q_INVOKABLE double brightestShown(QQuickItem* item) const;
    // The luminance of the shown pixel at (x, y) of `item`.
    Q_INVOKABLE double luminanceShown(QQuickItem* item, double x, double y) const;

Q_SIGNALS:
    void viewModelChanged();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<qmtest::WatchedAuthRepository> m_auth;
    std::shared_ptr<qmtest::InMemorySecureStorage> m_storage;
    std::unique_ptr<qmtest::ScriptedPrompter> m_prompter;
    std::unique_ptr<qmtest::ScriptedPlatformActions> m_platform;
    std::unique_ptr<qm::AppContainer> m_container;
    std::unique_ptr<qm::HomeViewModel> m_viewModel;
    int m_nextId = 0;
};
