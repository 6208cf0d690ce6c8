// The form's fields as the user edits them: texts, file mode, privacy, workspace, category, language.

#include "presentation/view_models/link_editor/link_editor_view_model.h"

#include "core/constants/app_constants.h"
#include "core/utils/shown_text_edit.h"
#include "core/utils/web_url_policy.h"
#include "presentation/helpers/open_link_original_url_binding.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/view_models/link_editor/link_editor_shared.h"

#include <QUrl>
#include <QVariantMap>

#include <algorithm>

namespace qm {

using namespace link_editor_shared;

void LinkEditorViewModel::markDirty() {
    if (m_deps.session)
        m_deps.session->setEditorDirty();
    if (!m_dirty) {
        m_dirty = true;
        Q_EMIT formChanged();
    }
}

void LinkEditorViewModel::publishUrl() {
    if (m_openBinding)
        m_openBinding->setUrl(m_fileMode ? std::nullopt : std::optional<QString>(m_url));
}

void LinkEditorViewModel::setTitleText(const QString& text) {
    const bool wasFull = titleFull();
    m_title = text;
    Q_EMIT fieldsFilled();
    titleLengthChanged(wasFull);
}

void LinkEditorViewModel::titleLengthChanged(bool wasFull) {
    if (titleFull() != wasFull)
        Q_EMIT formChanged();
}

// The field refuses every key while the title fills it to a length over the limit: the line under it says
// why, rather than a counter alone.
QString LinkEditorViewModel::titleLimitNote() const {
    return titleFull() ? texts().editorTitleTooLong() : QString();
}

// A title that processing or sync stored over the limit stays whole in the field, which then takes as
// much: an edit changes only what the person changed. Typed text is held to the limit as the field holds it.
void LinkEditorViewModel::editTitle(const QString& text) {
    if (text == m_title)
        return;
    const bool wasFull = titleFull();
    m_title = text.left(titleLimit());
    m_titleSetByUser = true;
    markDirty();
    titleLengthChanged(wasFull);
}

// An address or a content over its limit stays in the field whole, with the reason under it, and the save
// refuses it: cutting it would store another address, or lose text without a word.
void LinkEditorViewModel::editUrl(const QString& text) {
    if (text == m_url)
        return;
    m_url = text;
    publishUrl();
    const QString error = urlTooLong() ? texts().editorUrlTooLong() : QString();
    if (error != m_urlError) {
        m_urlError = error;
        Q_EMIT formChanged();
    }
    markDirty();
}

void LinkEditorViewModel::editDescription(const QString& text) {
    // A key typed and taken back leaves the field's reading of the filled text: the text stays as filled,
    // byte for byte, and counts as unchanged (as is, it may be longer than a typed content may be). Any other
    // edit goes into the content the field stood for, so the no-break spaces and "\r\n" line ends the person
    // did not touch stay as they were.
    const bool asFilled = m_shownDescription && text == *m_shownDescription;
    std::optional<QString> edited;
    if (!asFilled && m_descriptionReading && m_descriptionReading->content == m_description)
        edited = applyShownEdit(m_description, m_descriptionReading->shown, text);
    const QString meant = asFilled ? m_filledDescription : edited.value_or(text);
    m_descriptionReading = DescriptionReading{meant, text};
    if (meant == m_description)
        return;
    m_description = meant;
    m_descriptionTyped = !asFilled;
    const QString error = descriptionTooLong() ? texts().editorContentTooLong() : QString();
    if (error != m_descriptionError) {
        m_descriptionError = error;
        Q_EMIT formChanged();
    }
    markDirty();
}

void LinkEditorViewModel::descriptionShown(const QString& shown) {
    m_filledDescription = m_description;
    m_shownDescription = shown;
    m_descriptionReading = DescriptionReading{m_description, shown};
}

bool LinkEditorViewModel::urlChanged() const {
    return nonEmpty(m_url.trimmed()) != m_initialUrl;
}

// Measured as stored (trimmed), copying the text only when it is long enough to matter. The limits hold for
// what the user typed: a longer address or content that processing or sync stored stays as it is, since a
// save writes only the fields the user changed.
bool LinkEditorViewModel::urlTooLong() const {
    return m_url.size() > kMaxUrl && m_url.trimmed().size() > kMaxUrl && urlChanged();
}

bool LinkEditorViewModel::descriptionTooLong() const {
    return m_description.size() > kMaxDescription && m_description.trimmed().size() > kMaxDescription &&
           m_description != m_initialDescription;
}

void LinkEditorViewModel::urlCompleted() {
    runAction(kTag, [this] { return fillTitleFromPageIfEmpty(); }, {});
}

bool LinkEditorViewModel::titleMatchesHost(const QString& title, const QString& url) {
    if (title.isEmpty())
        return true;
    const QString host = QUrl(url).host();
    return !host.isEmpty() && title.compare(host, Qt::CaseInsensitive) == 0;
}

QCoro::Task<void> LinkEditorViewModel::fillTitleFromPageIfEmpty() {
    const QString url = m_url.trimmed();
    if (!titleMatchesHost(m_title.trimmed(), url) || !isSafeWebUrl(url) || !m_deps.fetchTitle)
        co_return;
    const auto fetch = m_deps.fetchTitle;
    const std::optional<QString> fetched = co_await shown(fetch(url));
    if (!fetched || fetched->trimmed().isEmpty() || !titleMatchesHost(m_title.trimmed(), m_url.trimmed()))
        co_return;
    setTitleText(fetched->trimmed().left(kMaxTitle));
}

void LinkEditorViewModel::setFileMode(bool fileMode) {
    if (fileMode == m_fileMode)
        return;
    m_fileMode = fileMode;
    m_mediaEdited = true;
    publishUrl();
    markDirty();
    Q_EMIT formChanged();
}

void LinkEditorViewModel::setPrivate(bool value) {
    m_privacy.onSwitchChanged(value);
    markDirty();
    Q_EMIT formChanged();
}

void LinkEditorViewModel::applyTeamPrivacy(bool team) {
    m_team = team;
    // A link in a team is never private; a file capture there may still be kept out of AI.
    if (team && !AppConstants::isFileCapture(effectiveSourceType()))
        m_privacy.setInitial(false);
}

void LinkEditorViewModel::chooseWorkspace(const QString& workspaceId) {
    const QList<WorkspaceEntity> all = destinations();
    const auto found = std::find_if(all.begin(), all.end(), [&](const WorkspaceEntity& w) { return w.id() == workspaceId; });
    if (found == all.end())
        return;
    m_chosenWorkspace = workspaceId;
    m_categoryId.reset();
    applyTeamPrivacy(found->isTeam());
    markDirty();
    refreshCatalogues();
    Q_EMIT formChanged();
}

void LinkEditorViewModel::chooseCategory(int index) {
    const QVariantList choices = categoryChoices();
    if (index < 0 || index >= choices.size())
        return;
    const QString id = choices.at(index).toMap().value(QStringLiteral("id")).toString();
    m_categoryId = nonEmpty(id);
    markDirty();
    Q_EMIT formChanged();
}

void LinkEditorViewModel::setContentLanguage(const QString& language) {
    if (m_saving || nonEmpty(language) == m_contentLanguage)
        return;
    m_contentLanguage = nonEmpty(language);
    markDirty();
    Q_EMIT formChanged();
}

} // namespace qm
