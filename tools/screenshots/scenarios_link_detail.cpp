#include "scenarios.h"

#include "fixture_library.h"

#include "app/app_container.h"
#include "app/routes/link_detail_routes.h"
#include "fakes/backend/fake_api_backend.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_paths.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/screen_services.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/tag_repository.h"
#include "presentation/state/detail_translation.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/view_models/link_detail/link_detail_view_model.h"
#include "presentation/view_models/link_detail/speech_output.h"
#include "silent_speech.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace qmshots {

namespace {

// `viewModel` is a required property, so the setup's map must contain that key.
QByteArray screenQml() {
    return QByteArrayLiteral(R"qml(
import QtQuick
import Quillmere
Rectangle {
    id: root
    required property var viewModel
    color: Theme.scheme.surface
    LinkDetailScreen { anchors.fill: parent; viewModel: root.viewModel }
}
)qml");
}

// Markdown with bold, italic, code, a list and a link, so one picture shows how the summary
// formats them. It also serves as the English translation on the server in the translated state.
const QString kSummary = u"**Quiet software** keeps out of the way. The article argues for:\n\n"
                         "- fewer notifications\n- *local-first* storage\n- plain `text` formats\n\n"
                         "See [the essay](https://example.org/essay)."_s;

// Covers the block forms the summary lacks: a heading, a quote, a table and a fenced code block.
const QString kDescription =
    u"## Why quiet software\n\nMost tools compete for attention. Quiet tools wait until they are needed, "
    "then do one thing well.\n\n> The best interface is the one you forget.\n\n| Habit | Effect |\n|---|---|\n"
    "| Batch notifications | fewer interruptions |\n| Local files | work offline |\n\n```\nsync --quiet\n```\n\n"
    "Reading is slower than skimming, and better for it."_s;

// The same article in German: the original of the translated state.
const QString kSummaryDe = u"**Leise Software** drängt sich nicht auf. Der Artikel spricht sich aus für:\n\n"
                           "- weniger Benachrichtigungen\n- *lokale* Speicherung zuerst\n- einfache `Text`-Formate\n\n"
                           "Siehe [den Essay](https://example.org/essay)."_s;

// Has the same blocks in the same order as the English text, so the two can be compared in the
// page.
const QString kDescriptionDe =
    u"## Warum leise Software\n\nDie meisten Werkzeuge buhlen um Aufmerksamkeit. Leise Werkzeuge warten, bis "
    "man sie braucht, und tun dann eine Sache gut.\n\n> Die beste Oberfläche ist die, die man vergisst.\n\n"
    "| Gewohnheit | Wirkung |\n|---|---|\n| Gebündelte Benachrichtigungen | weniger Unterbrechungen |\n"
    "| Lokale Dateien | offline arbeiten |\n\n```\nsync --quiet\n```\n\n"
    "Lesen ist langsamer als Überfliegen, und besser."_s;

// A finished web article with fixed dates, which the scenarios then alter. They pass an empty user
// id and leave the owner to save(), which knows who is signed in.
qm::LinkEntity::Fields baseLink(const QString& id, const QString& userId) {
    qm::LinkEntity::Fields f;
    f.id = id;
    f.userId = userId;
    f.workspaceId = userId;
    f.url = u"https://www.example.org/articles/quiet-software"_s;
    f.title = u"The case for quiet software"_s;
    f.description = kDescription;
    f.contentSummary = kSummary;
    f.sourceType = u"web"_s;
    f.createdAt = QDateTime(QDate(2026, 11, 2), QTime(9, 30), Qt::UTC);
    f.updatedAt = QDateTime(QDate(2026, 12, 1), QTime(18, 5), Qt::UTC);
    f.aiProcessingState = u"completed"_s;
    // Derived from the id, so it differs from link to link: "shot-translated" gives
    // "body-shot-translated". The translated state repeats this value on the server.
    f.bodyHash = u"body-"_s + id;
    // Differs from the "en" that makeViewModel() sets as the content locale. States without a text
    // clear it.
    f.contentLanguage = u"de"_s;
    return f;
}

// Saves the link into the fixture's library with a few of its tags and its first category.
QString save(FixtureLibrary& lib, qm::LinkEntity::Fields fields, bool withTags = true) {
    qm::AppContainer& c = lib.container();
    // Falls back to the guest id, so a link can be saved without anyone signed in.
    const QString userId = c.signedInUserId().value_or(qm::kGuestUserId);
    // Fills the owner only when the scenario left it empty, as those below do.
    if (fields.userId.isEmpty())
        fields.userId = userId;
    if (!fields.workspaceId)
        fields.workspaceId = userId;
    // The categories arrive with the fixture's first sync; wait for them so every state shows its category.
    QElapsedTimer waited;
    waited.start();
    // The sync's answers arrive through this thread's event loop, so the wait has to run it;
    // sleeping would hold them back. After three seconds the link is saved without a category.
    while (c.tagCategoryState().categories().isEmpty() && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QList<qm::CategoryEntity>& categories = c.tagCategoryState().categories();
    // A category chosen by the scenario is kept.
    if (!categories.isEmpty() && !fields.categoryId)
        fields.categoryId = categories.front().id();
    const QString id = QCoro::waitFor(c.linkRepository().saveLink(qm::LinkEntity(fields)));
    // Saving stores the row alone; the extracted addresses are written with the link's update.
    if (!fields.extractedUrls.isEmpty())
        QCoro::waitFor(c.linkRepository().updateLink(qm::LinkEntity(fields)));
    if (withTags) {
        // Looks the tags up for the same user the link is saved under.
        const QList<qm::TagEntity> tags =
            QCoro::waitFor(c.tagRepository().searchTags(QString(), userId, true, std::nullopt));
        QStringList ids;
        // Takes at most three: with two tags in the library the link gets two, and with none the
        // list stays empty. The size is cast because Qt's sizes are wider than int.
        for (int i = 0; i < std::min<int>(3, int(tags.size())); ++i)
            ids << tags.at(i).id();
        QCoro::waitFor(c.tagRepository().setTagsForLink(id, ids));
    }
    // Scenarios open the page with this id, the one the repository returned.
    return id;
}

// The fixture's documents folder: the parent of the media folder its platform actions open files from.
QString documentsOf(FixtureLibrary& lib) {
    // A first root of /home/docs/media gives /home/docs. value(0) returns a default value where
    // there is no root, while indexing an empty list would be out of bounds.
    return QFileInfo(lib.container().screenServices().platform().ownFileRoots().value(0)).absolutePath();
}

// Draws the image instead of loading one, so no picture file has to come with the tool. The
// returned path is relative to the documents folder, as in "media/shot-hills.png", which is the
// form stored in the link.
QString picture(FixtureLibrary& lib, const QString& name) {
    const QString folder = documentsOf(lib) + u"/media"_s;
    QDir().mkpath(folder);
    // A new QImage has undefined pixels; the gradient fill below covers the whole area.
    QImage image(640, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    // Both ends share the same x, so the colour changes from top to bottom over the full 360
    // pixels.
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(0x7D, 0xB9, 0xE8));
    sky.setColorAt(1, QColor(0xF3, 0xE5, 0xC8));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0x3F, 0x6B, 0x4A));
    painter.setPen(Qt::NoPen);
    // The centre lies below the lower edge, so only the top shows as a hill: 420 minus a radius of
    // 180 puts its crest at 240. The second one peaks at 270.
    painter.drawEllipse(QPoint(200, 420), 320, 180);
    painter.drawEllipse(QPoint(520, 440), 260, 170);
    // Painting is ended before the image is saved, so the file holds the finished picture.
    painter.end();
    image.save(folder + u"/"_s + name);
    return u"media/"_s + name;
}

// Starts from the dependencies the application uses for this link and replaces what would make a
// sound or vary between runs. `tune` comes last, so a scenario can override any of it.
qm::LinkDetailViewModel* makeViewModel(FixtureLibrary& lib, QObject* owner, const QString& id,
                                       std::function<void(qm::LinkDetailDependencies&)> tune = {}) {
    qm::LinkDetailDependencies deps = qm::linkDetailDependencies(lib.container(), id);
    deps.reader.makeEngine = [] { return std::make_unique<SilentVoice>(); };
    deps.reader.makePlayer = [] { return std::make_unique<SilentPlayer>(); };
    // Fixed, so the language the content is read in does not change with the language of the
    // render.
    deps.contentLocale = [] { return u"en"_s; };
    // The path is worked out once and kept in the lambda, which then needs no reference to the
    // library.
    deps.documentsDir = [documents = documentsOf(lib)] { return documents; };
    // An empty function must not be called; most scenarios pass none.
    if (tune)
        tune(deps);
    auto* vm = new qm::LinkDetailViewModel(lib.container().screenServices(), std::move(deps), owner);
    return vm;
}

QVariantMap withViewModel(QObject* vm) {
    return {{u"viewModel"_s, QVariant::fromValue(vm)}};
}

// Waits until the page has its link (and its media, when it has any).
void settle(qm::LinkDetailViewModel* vm) {
    // Two waits: up to five seconds for the data, then 300 ms in any event. On a page that already
    // has its data the first ends at once, so a second call simply gives a just started action
    // time to take effect.
    QElapsedTimer clock;
    clock.start();
    // Running out of time is not reported; the picture then shows the state the page had reached.
    while (clock.elapsed() < 5000 && vm->pageState() != qm::LinkDetailViewModel::PageState::Data)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The media lookup and a started reading settle within a few turns of the loop.
    clock.restart();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

// Each state saves a link under an id of its own, so the links do not replace one another in the
// shared library.
QList<Scenario> linkDetailScenarios() {
    QList<Scenario> list;
    list.append({u"link_detail_processed"_s, screenQml(), [](FixtureLibrary& lib, QObject* owner) {
                     const QString id = save(lib, baseLink(u"shot-processed"_s, {}));
                     auto* vm = makeViewModel(lib, owner, id);
                     settle(vm);
                     return withViewModel(vm);
                 }});
    list.append({u"link_detail_image"_s, screenQml(), [](FixtureLibrary& lib, QObject* owner) {
                     qm::LinkEntity::Fields f = baseLink(u"shot-image"_s, {});
                     // An image link has no web address; the picture on the disk takes its place.
                     f.url = std::nullopt;
                     f.sourceType = u"image"_s;
                     f.title = u"Hills after the rain"_s;
                     // Writes the file before the link is saved and opened, so the media lookup
                     // finds it.
                     f.localMediaPath = picture(lib, u"shot-hills.png"_s);
                     f.description = std::nullopt;
                     auto* vm = makeViewModel(lib, owner, save(lib, f));
                     settle(vm);
                     QElapsedTimer clock;
                     clock.start();
                     // The image source can come later than the link itself, so it gets a wait of
                     // its own. After three seconds the page is shown as it is.
                     while (clock.elapsed() < 3000 && vm->imageSource().isEmpty())
                         QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                     return withViewModel(vm);
                 }});
    list.append({u"link_detail_processing"_s, screenQml(), [](FixtureLibrary& lib, QObject* owner) {
                     qm::LinkEntity::Fields f = baseLink(u"shot-processing"_s, {});
                     f.aiProcessingState = u"processing"_s;
                     f.description = std::nullopt;
                     f.contentSummary = std::nullopt;
                     // The title is the address itself, and summary, text and language are
                     // missing: a link of which nothing but its address is known yet.
                     f.title = u"https://news.example.com/2026/12/long-read"_s;
                     f.url = f.title;
                     f.contentLanguage = std::nullopt;
                     auto* vm = makeViewModel(lib, owner, save(lib, f, false));
                     settle(vm);
                     return withViewModel(vm);
                 }});
    list.append({u"link_detail_failed"_s, screenQml(), [](FixtureLibrary& lib, QObject* owner) {
                     qm::LinkEntity::Fields f = baseLink(u"shot-failed"_s, {});
                     f.aiProcessingState = u"failed"_s;
                     f.aiProcessingError = u"noretry:http:404 Not Found"_s;
                     f.description = std::nullopt;
                     f.contentSummary = std::nullopt;
                     f.contentAccess = u"blocked"_s;
                     // A filled list makes save() follow the insert with an update, which is what
                     // stores these addresses. The first entry keeps the default type, the second
                     // is marked as a contact.
                     f.extractedUrls = {qm::ExtractedUrlEntity({.url = u"https://www.example.org/contact"_s}),
                                        qm::ExtractedUrlEntity({.url = u"tel:+4930123456"_s, .type = u"contact"_s})};
                     auto* vm = makeViewModel(lib, owner, save(lib, f, false));
                     settle(vm);
                     return withViewModel(vm);
                 }});
    list.append({u"link_detail_document"_s, screenQml(), [](FixtureLibrary& lib, QObject* owner) {
                     const QString folder = documentsOf(lib) + u"/documents"_s;
                     // QFile does not create missing folders, so the open below would fail without
                     // this.
                     QDir().mkpath(folder);
                     QFile file(folder + u"/annual-report-2026.pdf"_s);
                     // 1,572,864 bytes are 1.5 × 1024 × 1024, so the file is 1.5 MiB. The content
                     // is filler and no real PDF; the page gets a file of a believable size.
                     if (file.open(QIODevice::WriteOnly))
                         file.write(QByteArray(1572864, 'p'));
                     file.close();
                     qm::LinkEntity::Fields f = baseLink(u"shot-document"_s, {});
                     f.url = std::nullopt;
                     f.sourceType = u"document_pdf"_s;
                     f.title = u"Annual report 2026"_s;
                     // Relative to the documents folder, and must match the name of the file
                     // written above.
                     f.localMediaPath = u"documents/annual-report-2026.pdf"_s;
                     f.description = std::nullopt;
                     auto* vm = makeViewModel(lib, owner, save(lib, f));
                     settle(vm);
                     return withViewModel(vm);
                 }});
    list.append({u"link_detail_private"_s, screenQml(), [](FixtureLibrary& lib, QObject* owner) {
                     qm::LinkEntity::Fields f = baseLink(u"shot-private"_s, {});
                     // Along with the private flag the link has no summary, text, language or
                     // tags, and its processing state is "none". It is a favorite too, so one
                     // picture shows both marks.
                     f.isPrivate = true;
                     f.aiProcessingState = u"none"_s;
                     f.contentSummary = std::nullopt;
                     f.description = std::nullopt;
                     f.contentLanguage = std::nullopt;
                     f.isFavorite = true;
                     auto* vm = makeViewModel(lib, owner, save(lib, f, false));
                     settle(vm);
                     return withViewModel(vm);
                 }});
    list.append({u"link_detail_translated"_s, screenQml(), [](FixtureLibrary& lib, QObject* owner) {
                     qm::LinkEntity::Fields f = baseLink(u"shot-translated"_s, {});
                     // A German article; the server's English translation replaces title, summary and content.
                     f.title = u"Warum leise Software besser ist"_s;
                     f.contentSummary = kSummaryDe;
                     f.description = kDescriptionDe;
                     // Saved first, because the server's copy and its translation are both filed
                     // under the id returned here.
                     const QString id = save(lib, f);
                     const QString userId = lib.container().signedInUserId().value_or(QString());
                     // The server keeps the user's links in the personal workspace; a link it cannot place
                     // there is "not found" and nothing gets translated.
                     lib.server().seedLink(QJsonObject{{u"id"_s, id},
                                                       {u"user_id"_s, userId},
                                                       {u"workspace_id"_s, lib.server().personalWorkspaceId(userId)},
                                                       {u"title"_s, f.title},
                                                       {u"body_hash"_s, *f.bodyHash},
                                                       {u"content_language"_s, u"de"_s}});
                     // Carries the same body hash as the local link and the server's copy, so the
                     // translation belongs to this very version of the text. It must be there
                     // before the toggle below asks for it.
                     lib.server().seedLocaleText(id, u"en"_s,
                                                 QJsonObject{{u"body_hash"_s, *f.bodyHash},
                                                             {u"title"_s, u"Why quiet software is better"_s},
                                                             {u"content_summary"_s, kSummary},
                                                             {u"description"_s, kDescription},
                                                             {u"source_language"_s, u"de"_s}});
                     auto* vm = makeViewModel(lib, owner, id);
                     settle(vm);
                     // Waits until the whole translation flow has ended; the settle() after it
                     // lets the page take up the new texts.
                     QCoro::waitFor(vm->toggleTranslationFlow());
                     settle(vm);
                     // A missing translation does not stop the run, but the picture would show the
                     // German original, so the log says so.
                     if (!vm->isShowingTranslation())
                         qWarning("link_detail_translated: the translation is not shown");
                     return withViewModel(vm);
                 }});
    list.append({u"link_detail_reader_playing"_s, screenQml(), [](FixtureLibrary& lib, QObject* owner) {
                     auto* vm = makeViewModel(lib, owner, save(lib, baseLink(u"shot-reader"_s, {})),
                                              [](qm::LinkDetailDependencies& deps) {
                                                  // Reads as a guest, while the failed state below
                                                  // answers as a signed-in user and chooses the cloud
                                                  // engine.
                                                  deps.reader.isGuest = [] { return true; };
                                              });
                     settle(vm);
                     // Called once the page has its link, since the reader needs the text. The
                     // second settle() lets the reading get under way before the picture.
                     vm->showReader();
                     settle(vm);
                     return withViewModel(vm);
                 }});
    list.append({u"link_detail_reader_failed"_s, screenQml(), [](FixtureLibrary& lib, QObject* owner) {
                     // Static, because the view model keeps a raw pointer to the store after this
                     // setup has returned. The folder is declared first and so is destroyed last,
                     // after the store whose file lies in it.
                     static QTemporaryDir prefsDir;
                     static auto prefs = std::make_shared<qm::SettingsPreferenceStore>(prefsDir.path() + u"/p.ini"_s);
                     // Must be set before the view model is built, so the reader finds the choice
                     // when it reads its preferences. The store is separate, so the application's
                     // own settings keep their engine.
                     prefs->setString(u"article_reader_engine"_s, u"cloud"_s);
                     auto* vm = makeViewModel(
                         lib, owner, save(lib, baseLink(u"shot-reader-failed"_s, {})),
                         [](qm::LinkDetailDependencies& deps) {
                             deps.reader.preferences = prefs.get();
                             deps.reader.isGuest = [] { return false; };
                             // Takes the place of the speech request and answers with a ready
                             // object, so no audio is asked of a server.
                             deps.reader.requestSpeech = [](QString, QString, QString,
                                                            qm::CancelToken) -> QCoro::Task<QJsonObject> {
                                 co_return QJsonObject{{u"signed_url"_s, QString()}};
                             };
                         });
                     settle(vm);
                     vm->showReader();
                     settle(vm);
                     return withViewModel(vm);
                 }});
    return list;
}

} // namespace qmshots
