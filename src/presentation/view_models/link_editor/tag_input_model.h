#pragma once

#include "domain/entities/tag_entity.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace qm {

// The editor's tag picker: the chosen tags as chips, suggestions from the catalogue for the typed text, and
// adding a tag by name (an existing one in any letter case, else a provisional one that the editor stores by
// name when it saves). It never writes to the database.
class TagInputModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the link editor")
    // Each {id, name}.
    Q_PROPERTY(QVariantList chips READ chipItems NOTIFY tagsChanged)
    // Each {id, name, chosen, before, match, after}: the name split around the first match of the query.
    Q_PROPERTY(QVariantList suggestions READ suggestionItems NOTIFY suggestionsChanged)
    Q_PROPERTY(QString query READ query NOTIFY suggestionsChanged)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
public:
    static constexpr int kMaxTagLength = 64;
    static constexpr int kMinQueryLength = 2;

    using Now = std::function<QDateTime()>;

    explicit TagInputModel(Now now, QObject* parent = nullptr);

    // The chosen tags the field starts with (taken once).
    void setInitialTags(const QList<TagEntity>& tags);
    // The tags that suggestions and submitted names are matched against.
    void setCatalogue(const QList<TagEntity>& catalogue);
    void setWorkspaceId(const std::optional<QString>& workspaceId) { m_workspaceId = workspaceId; }

    const QList<TagEntity>& tags() const { return m_tags; }
    const QString& query() const { return m_query; }
    int maxLength() const { return kMaxTagLength; }
    // The suggestions for the query, chosen tags first, then names starting with it, then by name.
    QList<TagEntity> matches() const;

    QVariantList chipItems() const;
    QVariantList suggestionItems() const;

    // What the person typed in the input: the suggestions for it open again.
    Q_INVOKABLE void setQuery(const QString& text);
    // Closes the suggestions open for the typed text, which stays; false when none were open.
    Q_INVOKABLE bool closeSuggestions();
    // The "done" key: adds the named tag (existing in any letter case, else provisional).
    Q_INVOKABLE void submit(const QString& text);
    // A tapped suggestion; a chosen one does nothing.
    Q_INVOKABLE void pick(const QString& tagId);
    Q_INVOKABLE void remove(const QString& tagId);

Q_SIGNALS:
    void tagsChanged();
    void suggestionsChanged();
    // The input field is emptied.
    void inputCleared();
    // After a user's addition or removal, with the chosen tags.
    void edited();
    // The person typed in the input.
    void typed();

private:
    void addTag(const TagEntity& tag);
    void clearInput();
    bool isChosen(const QString& id) const;

    Now m_now;
    QList<TagEntity> m_tags;
    QList<TagEntity> m_catalogue;
    std::optional<QString> m_workspaceId;
    QString m_query;
    // The suggestions for the typed text were closed; typing again opens them.
    bool m_suggestionsClosed = false;
    bool m_initialTaken = false;
};

} // namespace qm
