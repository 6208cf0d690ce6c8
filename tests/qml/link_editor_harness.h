#pragma once

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace qm {
class LinkEditorViewModel;
class LinkRepositoryImpl;
class TagRepositoryImpl;
} // namespace qm

// The link editor page over a real database of its own, for Quick Tests that drive the page as a user does
// and then read what the save stored. QML reads it as the singleton LinkEditorHarness.
class LinkEditorHarness : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ viewModel NOTIFY viewModelChanged)
public:
    explicit LinkEditorHarness(QObject* parent = nullptr);
    ~LinkEditorHarness() override;

    QObject* viewModel() const;
    // A new add-mode editor (the previous one goes).
    Q_INVOKABLE void openAddEditor();
    // Stores a guest's link with that title, as processing or sync would, and opens it in an edit-mode
    // editor (the previous one goes); the link's id.
    Q_INVOKABLE QString openEditEditor(const QString& storedTitle);
    // The title the database holds for the link.
    Q_INVOKABLE QString savedTitle(const QString& linkId);
    Q_INVOKABLE int savedLinkCount();
    // The tag names of every saved link, as the database holds them.
    Q_INVOKABLE QStringList savedTagNames();
    // What a paste then inserts.
    Q_INVOKABLE void setClipboardText(const QString& text);

Q_SIGNALS:
    void viewModelChanged();

private:
    void openEditor(std::optional<QString> linkId);

    QTemporaryDir m_dir;
    std::unique_ptr<qm::AppDatabase> m_db;
    std::unique_ptr<qm::LinkRepositoryImpl> m_links;
    std::unique_ptr<qm::TagRepositoryImpl> m_tags;
    std::unique_ptr<QObject> m_prompter;
    std::unique_ptr<qm::LinkEditorViewModel> m_editor;
};
