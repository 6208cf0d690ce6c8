// quillmere-screenshots: renders every state of the scenario table to NAME.png, offscreen on the software
// scene graph, in a private temporary home over the fixture library. Exits 0 only when the library started
// and every chosen state rendered a non-blank image.
#include "fixture_library.h"
#include "language_check.h"
#include "scenarios.h"

#include "app/app_backend_services.h"
#include "app/app_container.h"
#include "app/app_library.h"
#include "app/app_shell.h"
#include "app/theme/theme.h"
#include "core/utils/display_text.h"
#include "data/sync/sync_engine.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// More than one colour: a state that failed to load leaves the window's plain background.
bool isBlank(const QImage& image) {
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

const QByteArray kWindowQml = QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmere
ApplicationWindow {
    id: window
    visible: true
    color: Theme.scheme.surface
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.scheme.primary
    Material.accent: Theme.scheme.primary
    Material.background: Theme.scheme.surface
    Material.foreground: Theme.scheme.onSurface
    font.family: Theme.fontFamily
    font.pixelSize: Theme.type.bodyMedium.font.pixelSize
    font.capitalization: Font.MixedCase
    Item { objectName: "stage"; anchors.fill: parent }
}
)");

// The visible texts of the state that are left in English or name a failure by its type.
QStringList foreignTexts(QQuickItem* root, const qmshots::LanguageCheck& check) {
    QStringList found;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible() || item->opacity() <= 0)
            return;
        const QVariant text = item->property("text");
        if (text.typeId() == QMetaType::QString)
            found << check.foreignIn(text.toString());
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    found.removeDuplicates();
    return found;
}

// Whether a picture of the window is still loading: any picture, or with `localOnly` one read from this
// machine (a stored file, the application's resources). Pictures are decoded on the engine's image thread,
// and a slow machine can take longer than the state's settling time: the state would show an empty frame
// where the application shows the picture a moment later. Pictures fetched from the network (favicons) are
// not waited for before the state is rendered: they may take until the loader gives up.
bool pictureLoading(QQuickItem* root, bool localOnly) {
    static const QStringList local = {QStringLiteral("image://linkmedia/"), QStringLiteral("file:"),
                                      QStringLiteral("qrc:")};
    bool loading = false;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (loading)
            return;
        if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2 /* Image.Loading */) {
            const QString source = item->property("source").toUrl().toString();
            loading = !localOnly;
            for (const QString& prefix : local)
                loading = loading || source.startsWith(prefix);
        }
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return loading;
}

// The longest a favicon takes before its loader gives up, with room for a loaded machine.
constexpr int kPictureLimitMs = 15000;

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // A private home: nothing of the user's library, settings or keychain is read or written.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString path = home.path() + QLatin1Char('/') + QString::fromLatin1(variable).toLower();
        QDir().mkpath(path);
        qputenv(variable, path.toUtf8());
    }
    qputenv("HOME", home.path().toUtf8());

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QGuiApplication::setApplicationName(QStringLiteral("Quillmere"));
    QGuiApplication::setApplicationVersion(QStringLiteral(QM_APP_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the application's screen states to PNG files."));
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder of the PNG files."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption themeOption(QStringLiteral("theme"), QStringLiteral("light or dark."),
                                         QStringLiteral("THEME"), QStringLiteral("light"));
    const QCommandLineOption localeOption(QStringLiteral("locale"), QStringLiteral("Interface language (one with a catalogue)."),
                                          QStringLiteral("CODE"), QStringLiteral("en"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size."),
                                        QStringLiteral("WxH"), QStringLiteral("1280x800"));
    const QCommandLineOption onlyOption(QStringLiteral("only"), QStringLiteral("Comma-separated state names."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption switchOption(
        QStringLiteral("switch-from"),
        QStringLiteral("Build each state in this language, then switch to --locale while it is shown."),
        QStringLiteral("CODE"));
    const QCommandLineOption switchThemeOption(
        QStringLiteral("switch-theme-from"),
        QStringLiteral("Build each state in this theme (light or dark), then switch to --theme while it is "
                       "shown."),
        QStringLiteral("THEME"));
    const QCommandLineOption checkOption(
        QStringLiteral("check-language"),
        QStringLiteral("Fail a state that shows an English catalogue text, or a text holding an English catalogue "
                       "sentence, that --locale words otherwise, or a type name."));
    parser.addOptions(
        {outOption, themeOption, localeOption, sizeOption, onlyOption, switchOption, switchThemeOption, checkOption});
    parser.process(app);

    if (!parser.isSet(outOption)) {
        std::fprintf(stderr, "--out DIR is required\n");
        return 2;
    }
    const QString theme = parser.value(themeOption);
    const QString switchThemeFrom = parser.value(switchThemeOption);
    const auto isTheme = [](const QString& name) {
        return name == QLatin1String("light") || name == QLatin1String("dark");
    };
    if (!isTheme(theme) || (!switchThemeFrom.isEmpty() && !isTheme(switchThemeFrom))) {
        std::fprintf(stderr, "--theme and --switch-theme-from must be light or dark\n");
        return 2;
    }
    const auto themeMode = [](const QString& name) {
        return name == QLatin1String("dark") ? qm::Theme::Mode::Dark : qm::Theme::Mode::Light;
    };
    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    const int width = size.size() == 2 ? size[0].toInt() : 0;
    const int height = size.size() == 2 ? size[1].toInt() : 0;
    if (width < 200 || height < 200) {
        std::fprintf(stderr, "--size must be WxH, at least 200x200\n");
        return 2;
    }
    QSet<QString> only;
    for (const QString& name : parser.values(onlyOption))
        for (const QString& part : name.split(QLatin1Char(','), Qt::SkipEmptyParts))
            only.insert(part.trimmed());
    for (const QString& name : only) {
        bool known = false;
        for (const qmshots::Scenario& scenario : qmshots::scenarios())
            known = known || scenario.name == name;
        if (!known) {
            std::fprintf(stderr, "unknown state: %s\n", qPrintable(name));
            return 2;
        }
    }
    const QDir out(parser.value(outOption));
    if (!QDir().mkpath(out.absolutePath())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.absolutePath()));
        return 2;
    }

    // A language without a catalogue of its own (Japanese, for one) would show the English screens under its
    // name: the states of a language are only rendered from its own texts.
    const QString switchFrom = parser.value(switchOption);
    QStringList languages{parser.value(localeOption)};
    if (!switchFrom.isEmpty())
        languages << switchFrom;
    for (const QString& code : languages) {
        const QString language = qm::LocaleTag::fromTag(code).canonicalLanguage();
        if (language.isEmpty() || !qm::AppLocalizations::delegate().isSupported(QLocale(language))) {
            std::fprintf(
                stderr,
                "There is no catalogue for the language \"%s\": choose one of de, en, es, fr, it, ms, pt, "
                "th, vi, zh or zh-Hant-HK.\n",
                qPrintable(code));
            return 2;
        }
    }
    // The interface language the application takes on a system in this language.
    const QLocale interfaceLocale =
        qm::AppShell::interfaceLocaleFor(qm::LocaleTag::fromTag(parser.value(localeOption)));
    try {
        qm::L10n::instance().setLocale(interfaceLocale);
    } catch (...) {
        std::fprintf(stderr, "unsupported locale: %s\n", qPrintable(parser.value(localeOption)));
        return 2;
    }
    qm::Theme::instance().setMode(themeMode(theme));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // The application runs over the fixture library before any engine reads its singletons.
    qmshots::FixtureLibrary library;
    QString failure;
    if (!library.start(home.path(), &failure)) {
        std::fprintf(stderr, "the fixture library did not start: %s\n", qPrintable(failure));
        return 1;
    }
    std::printf("fixture library: %d links\n", library.linkCount());
    // Start-up follows the system's language; the chosen one wins.
    qm::L10n::instance().setLocale(interfaceLocale);
    qm::Theme::instance().setMode(themeMode(theme));

    // English that the chosen language words otherwise: any of it on screen was left behind.
    std::unique_ptr<qmshots::LanguageCheck> check;
    if (parser.isSet(checkOption)) {
        const std::unique_ptr<qm::AppLocalizations> english =
            qm::lookupAppLocalizations(QLocale(QStringLiteral("en")));
        check = std::make_unique<qmshots::LanguageCheck>(*english, qm::L10n::instance().current());
    }

    // One engine for every state. Qt Quick finds an image request's thread by its engine's address: an engine
    // destroyed while a picture is still loading frees that request but leaves the picture pointing at it,
    // and a next engine made at the same address cancels it, and deletes it, a second time. Each state gets
    // a fresh window instead, and a window goes only once its pictures have loaded.
    QQmlApplicationEngine engine;
    qm::registerAppLibrary(engine);
    engine.setOutputWarningsToStandardError(true);
    QQmlComponent windowComponent(&engine);
    windowComponent.setData(kWindowQml, QUrl(QStringLiteral("qrc:/screenshots/Window.qml")));
    // The state's item is the window's only by its place on the stage: it goes first, on its own.
    const auto closeWindow = [](QQuickWindow* window, QQuickItem* state = nullptr) {
        for (int waited = 0; waited < kPictureLimitMs && pictureLoading(window->contentItem(), false);
             waited += 50)
            settle(50);
        delete state;
        delete window;
        // The state's deferred deletions run before the next state is built.
        settle(50);
    };

    int failures = 0;
    int rendered = 0;
    for (const qmshots::Scenario& scenario : qmshots::scenarios()) {
        if (!only.isEmpty() && !only.contains(scenario.name))
            continue;
        if (!switchFrom.isEmpty())
            qm::L10n::instance().setLocale(QLocale(switchFrom));
        if (!switchThemeFrom.isEmpty())
            qm::Theme::instance().setMode(themeMode(switchThemeFrom));
        // A fresh window per state, so no popup or animation of one leaks into the next.
        QObject* created = windowComponent.isError() ? nullptr : windowComponent.create();
        auto* window = qobject_cast<QQuickWindow*>(created);
        if (!window) {
            std::fprintf(stderr, "%s: the window failed to load: %s\n", qPrintable(scenario.name),
                         qPrintable(windowComponent.errorString()));
            delete created;
            ++failures;
            continue;
        }
        window->resize(width, height);
        auto* stage = window->findChild<QQuickItem*>(QStringLiteral("stage"));
        QQmlComponent component(&engine);
        component.setData(scenario.qml, QUrl(QStringLiteral("qrc:/screenshots/") + scenario.name + ".qml"));
        // Placed in the window before it completes, so popups that open on completion find their window.
        // What the state shows is built first, owned by `owner` until the state is rendered.
        auto owner = std::make_unique<QObject>();
        const QVariantMap properties = scenario.setup ? scenario.setup(library, owner.get()) : QVariantMap{};
        QObject* object = component.isError() ? nullptr : component.beginCreate(engine.rootContext());
        if (!object) {
            // A state whose QML does not compile has nothing to complete.
            std::fprintf(stderr, "%s: %s\n", qPrintable(scenario.name), qPrintable(component.errorString()));
            ++failures;
            closeWindow(window);
            continue;
        }
        if (!properties.isEmpty())
            component.setInitialProperties(object, properties);
        auto* item = qobject_cast<QQuickItem*>(object);
        if (item) {
            item->setParentItem(stage);
            item->setSize(stage->size());
            // The window takes its size when it is first exposed; the state follows it.
            const auto follow = [item, stage] { item->setSize(stage->size()); };
            QObject::connect(stage, &QQuickItem::widthChanged, item, follow);
            QObject::connect(stage, &QQuickItem::heightChanged, item, follow);
        }
        component.completeCreate();
        if (!item) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(scenario.name), qPrintable(component.errorString()));
            delete object;
            ++failures;
            closeWindow(window);
            continue;
        }
        // Popups open and fade in; animations reach a steady frame.
        settle(700);
        // A sync that the state started (the home page resumes one when it opens) rewrites the rows the
        // state shows; the user sees the library once it has finished.
        for (int waited = 0; waited < 10000 && library.container().backend().syncEngine().isRunning(); waited += 50)
            settle(50);
        // Stored pictures finish loading and are drawn, as the application shows them.
        for (int waited = 0; waited < 5000 && pictureLoading(window->contentItem(), true); waited += 50)
            settle(50);
        settle(100);
        if (!switchFrom.isEmpty() || !switchThemeFrom.isEmpty()) {
            qm::L10n::instance().setLocale(interfaceLocale);
            qm::Theme::instance().setMode(themeMode(theme));
            // Colours that change over an animation reach the new theme's.
            settle(700);
        }
        if (check) {
            const QStringList left = foreignTexts(window->contentItem(), *check);
            for (const QString& text : left)
                std::fprintf(stderr, "%s: not in the interface language: %s\n", qPrintable(scenario.name), qPrintable(text));
            if (!left.isEmpty())
                ++failures;
        }
        const QImage image = window->grabWindow();
        const QString file = out.filePath(scenario.name + QStringLiteral(".png"));
        if (!qEnvironmentVariableIsEmpty("QM_SCREENSHOTS_KEEP_BLANK"))
            image.save(file);
        if (isBlank(image) || !image.save(file)) {
            std::fprintf(stderr, "%s: nothing rendered\n", qPrintable(scenario.name));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(file));
            ++rendered;
        }
        // The state and its window go once their pictures have loaded; what it was built over goes after.
        closeWindow(window, item);
        owner.reset();
    }
    std::printf("%d rendered, %d failed\n", rendered, failures);
    return failures == 0 && rendered > 0 ? 0 : 1;
}
