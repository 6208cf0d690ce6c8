#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qm {

class FileChooserEntries;

// What the program's own file dialog shows and does, for a desktop whose platform offers no dialog of its
// own: the folder shown (its path as crumbs, its rows), the name in the file-name field, and what accepting
// it means. A typed name is taken relative to the folder shown ("~" is the home folder); a name that is a
// folder, or a path that ends in "/", opens that folder. Saving adds the filter's one extension to a name
// without one, refuses a name that is an extension alone and asks before replacing a file; opening needs a
// file that exists, found without the filter's extension too. The answer is chosen(path); the dialog stays
// open on an error, which errorText says.
//
// The save dialog's field starts with the suggested name's part before the extension selected, so what the
// person types lands before that extension (presetExtension): "mine.json" typed there is "mine.json", a
// folder path or a folder's name typed there opens the folder. The extension counts as left over only while
// it is the untouched end of the field: a whole name typed or pasted with its extension is that name. Without a filter,
// a name saved without an extension gets the suggested name's.
class FileChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("presentation/base/file_chooser_entries.h")
    Q_PROPERTY(bool saving READ saving WRITE setSaving NOTIFY modeChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY modeChanged)
    // As given to a file dialog: "JSON (*.json)", "*.png *.jpg"; none shows every file.
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY modeChanged)
    // The patterns the list keeps ("*.json"), for the line beside the buttons; empty without filters.
    Q_PROPERTY(QString filterText READ filterText NOTIFY modeChanged)
    // Set as a name is typed ("~/Documents", or relative to the folder shown); read as an absolute path.
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    // The folder's path as {label, path, home} from the home folder (or the root) down to the folder.
    Q_PROPERTY(QVariantList crumbs READ crumbs NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    Q_PROPERTY(qm::FileChooserEntries* entries READ entries CONSTANT)
    // Why the list is empty ("cannot be opened", "nothing here"), or empty when it has rows.
    Q_PROPERTY(QString listNote READ listNote NOTIFY folderChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    // The extension (".json") the field keeps after the part the person types over, or empty.
    Q_PROPERTY(QString presetExtension READ presetExtension WRITE setPresetExtension NOTIFY fileNameChanged)
    Q_PROPERTY(bool canAccept READ canAccept NOTIFY fileNameChanged)
    // Why the last accept did not choose, or empty.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    // While the question whether to replace a file is open.
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
public:
    // Asks whether the file of that name may be replaced; true to replace it.
    using ConfirmReplace = std::function<QCoro::Task<bool>(QString fileName)>;

    explicit FileChooser(QObject* parent = nullptr);
    ~FileChooser() override;

    bool saving() const { return m_saving; }
    void setSaving(bool saving);
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QStringList nameFilters() const { return m_nameFilters; }
    void setNameFilters(const QStringList& filters);
    QString filterText() const { return m_patterns.join(QLatin1Char(' ')); }
    QString folder() const { return m_folder; }
    void setFolder(const QString& folder);
    QVariantList crumbs() const;
    bool canGoUp() const;
    FileChooserEntries* entries() const { return m_entries; }
    QString listNote() const;
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& name);
    // The person's edit of the file-name field (typed, pasted, deleted), with the cursor where the edit left
    // it: an edit that reached the preset extension (a whole name pasted over the field, say) has touched
    // it, whatever the field ends in now.
    Q_INVOKABLE void editFileName(const QString& name, int cursorPosition);
    QString presetExtension() const { return m_presetExtension; }
    void setPresetExtension(const QString& extension);
    bool canAccept() const { return !m_fileName.trimmed().isEmpty() && !m_asking; }
    QString errorText() const;
    bool asking() const { return m_asking; }

    // Without it a file is replaced without asking.
    void setConfirmReplace(ConfirmReplace confirm) { m_confirmReplace = std::move(confirm); }

    Q_INVOKABLE void goUp();
    // A click on a row: a file's name goes into the file-name field.
    Q_INVOKABLE void select(int row);
    // A double click or Enter on a row: a folder opens, a file is chosen.
    Q_INVOKABLE void activate(int row);
    // The accept button or Enter in the file-name field.
    Q_INVOKABLE void accept();
    QCoro::Task<void> acceptNow();

    // The file names (or patterns) of the name filters, without their labels: "JSON (*.json)" gives "*.json".
    static QStringList patternsOf(const QStringList& nameFilters);
    // The path a typed name stands for in `folder`: absolute as typed, "~" the home folder, else relative.
    static QString resolveTyped(const QString& folder, const QString& typed);
    // The folder a file dialog opens in: the folder of the last file chosen while it still exists (and, when
    // saving, may be written to: a save there failed), else (when saving) the documents folder when there
    // is one, else the home folder.
    static QString startFolder(bool saving);
    static void rememberFolder(const QString& folder);

Q_SIGNALS:
    void modeChanged();
    void folderChanged();
    void fileNameChanged();
    void errorChanged();
    void askingChanged();
    // The file the person chose, as an absolute path.
    void chosen(const QString& path);

private:
    enum class Error { none, noSuchFile, noSuchFolder, noName };

    // The name as the person meant it: the preset extension left after a folder path, a folder's name or
    // a name with that extension already is taken off again.
    QString meantName() const;
    // The single extension the filter asks for ("json"), or empty.
    QString filterExtension() const;
    void openFolder(const QString& path);
    void reload();
    void setError(Error error, const QString& name = {});
    void setAsking(bool asking);

    bool m_saving = false;
    QString m_title;
    QStringList m_nameFilters;
    QStringList m_patterns;
    QString m_folder;
    bool m_readable = true;
    FileChooserEntries* m_entries;
    QString m_fileName;
    QString m_presetExtension;
    // The suggested name's extension (".md"), kept when a folder opens: a bare name saved without a filter
    // gets it.
    QString m_suggestedExtension;
    Error m_error = Error::none;
    QString m_errorName;
    bool m_asking = false;
    ConfirmReplace m_confirmReplace;
};

} // namespace qm
