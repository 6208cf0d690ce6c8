// Every control the program shows acts. The program runs as the host runs it (its main window, the real
// container, the fake backends, the sample account signed in with its team); for every page of the route
// table, every control the page shows is pressed once, and so is every control of the menus, sheets and
// dialogs those controls open, each time from a freshly shown page; something a person can see must follow: a
// page or popup opens or closes, a notice or a changed row or state shows, the clipboard is written, a file
// dialog or an address is asked of the platform. A file dialog and the browser are the platform's: the program
// asks them through its platform seam, which records the request here instead of showing a window.

#include "app/app_container.h"
#include "app/database_opener.h"
#include "app/route_table.h"
#include "app/router.h"
#include "control_drive/control_walker.h"
#include "control_drive/running_program.h"
#include "data/database/app_database.h"
#include "data/database/connection/sql_value.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using namespace Qt::StringLiterals;
using qmtest::ControlWalker;
using qmtest::Inert;
using qmtest::RunningProgram;

// Controls that legitimately change nothing a person can see in the state the drive leaves them in: the route,
// a pattern of the control's key, and why.
const QList<Inert> kInert = {
    {u"/dev/theme-gallery"_s, u"."_s,
     u"the develop builds' gallery shows every themed control to be looked at: its samples act on nothing"_s},
    {u"/settings"_s, u"#themeTile/.*#segment0$"_s, u"the theme the program starts with (System) is already chosen"_s},
    {u"/settings"_s, u"#ttsEngineControl/.*#segment0$"_s, u"the speech engine already chosen"_s},
    {u"/settings"_s, u"#ttsTestButton"_s, u"speaks a sample sentence: sound, which a headless run cannot observe"_s},
    {u"/settings"_s, u"SettingsAboutRow#(environmentRow|backendRow)$"_s,
     u"an information row: it shows a value and does not act"_s},
    {u"/settings"_s, u"SettingsAboutRow#backendRow/.*ToolButton"_s,
     u"asks the backend's version again: the fake answers the version already shown"_s},
    {u"/filter"_s, u"#filterResetAll"_s, u"nothing is filtered when the page opens: there is nothing to reset"_s},
    {u"/filter"_s, u"#(contentType|category)_all "_s, u"already chosen: every type and every category is the start"_s},
    {u"/account/export-import"_s, u"#importModeControl/.*#segment0$"_s, u"the import mode already chosen"_s},
};

// A route walked in a case, or the part of it one case walks: a page of many controls is pressed in several
// cases, each starting the program afresh, so that none of them takes a minute on a busy machine.
struct RouteWalk {
    std::string pattern;
    int part = 0;
    int parts = 1;
};

void PrintTo(const RouteWalk& walk, std::ostream* out) {
    *out << walk.pattern;
    if (walk.parts > 1)
        *out << " part " << walk.part + 1 << " of " << walk.parts;
}

// The pages whose controls are pressed in several parts, by route, and into how many.
const QHash<QString, int> kParts = {{QStringLiteral("/"), 3}};

// Every route of the program's table, as the router matches them.
std::vector<RouteWalk> routePatterns() {
    std::vector<RouteWalk> walks;
    const qm::RouteTable table = qm::RouteTable::application();
    for (const qm::RouteDefinition& route : table.routes()) {
        const int parts = kParts.value(route.path, 1);
        for (int part = 0; part < parts; ++part)
            walks.push_back({route.path.toStdString(), part, parts});
    }
    return walks;
}

// The address shown for a route: its parameters filled with the sample account's rows. A parameter this
// table does not know fails the case, so that a new kind of route gets a value here.
std::optional<QString> addressFor(const QString& pattern) {
    QStringList segments = pattern.split(QLatin1Char('/'));
    for (QString& segment : segments) {
        if (!segment.startsWith(QLatin1Char(':')))
            continue;
        if (segment == u":id" && pattern.startsWith(u"/link/"))
            segment = qmtest::kSampleLinkId;
        else if (segment == u":id" && pattern.startsWith(u"/team/"))
            segment = qmtest::kSampleTeamId;
        else if (segment == u":token")
            segment = QStringLiteral("drive-invite-token");
        else
            return std::nullopt;
    }
    return segments.join(QLatin1Char('/'));
}

std::string caseName(const ::testing::TestParamInfo<RouteWalk>& info) {
    std::string name;
    for (char c : info.param.pattern)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (name == "_")
        name = "home";
    if (info.param.parts > 1)
        name += "_part" + std::to_string(info.param.part + 1) + "of" + std::to_string(info.param.parts);
    return name;
}

// Starts programs one after the other, each in a folder of its own; the previous one ends first.
class Programs {
public:
    bool saveSharesAtOnce = false;

    RunningProgram& fresh() {
        m_program.reset();
        m_program = std::make_unique<RunningProgram>();
        m_program->saveSharesAtOnce = saveSharesAtOnce;
        m_program->start(qmtest::tempRoot() + QStringLiteral("/run") + QString::number(++m_runs));
        return *m_program;
    }
    RunningProgram& current() { return *m_program; }

private:
    std::unique_ptr<RunningProgram> m_program;
    int m_runs = 0;
};

class ControlDrive : public ::testing::TestWithParam<RouteWalk> {};

TEST_P(ControlDrive, EveryControlOfThePageActs) {
    const QString pattern = QString::fromStdString(GetParam().pattern);
    const std::optional<QString> address = addressFor(pattern);
    ASSERT_TRUE(address) << "no value for a parameter of " << GetParam().pattern;

    Programs programs;
    ControlWalker walker([&]() -> RunningProgram& { return programs.fresh(); }, kInert);
    ASSERT_FALSE(HasFatalFailure());
    walker.walk(pattern, *address, GetParam().part, GetParam().parts);
    ASSERT_FALSE(HasFatalFailure());

    if (!walker.lost.isEmpty())
        std::cout << "Not found again after a fresh start of the page:\n  "
                  << walker.lost.join(QStringLiteral("\n  ")).toStdString() << std::endl;
    if (qEnvironmentVariableIsSet("QM_DRIVE_LOG"))
        std::cout << walker.pressed.join(QStringLiteral("\n")).toStdString() << std::endl;
    EXPECT_TRUE(walker.idle.isEmpty()) << "Pressed, nothing a person can see followed:\n  "
                                       << walker.idle.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Routes, ControlDrive, ::testing::ValuesIn(routePatterns()), caseName);

// With shares saved at once (the settings' choice), a share is stored and the program then asks for the AI
// consent the user has not given yet: the question shows over the window, and the answer is stored. The link is
// stored before the question, so no answer (nor a quit while it is open) can lose it.
TEST(ControlDriveShare, ASavedShareAsksForTheConsentAndTheAnswerIsStored) {
    Programs programs;
    programs.saveSharesAtOnce = true;
    RunningProgram& program = programs.fresh();
    ASSERT_FALSE(HasFatalFailure());
    qm::AppContainer* container = program.container();
    ASSERT_EQ(container->aiConsent().status(), qm::AiConsentStatus::notAsked);

    const QString url = QStringLiteral("http://127.0.0.1:9/drive/shared-page");
    program.shareHost.send(QStringLiteral(R"([{"path":"%1","type":"url"}])").arg(url));
    const auto stored = [&] {
        const qm::SqlResult rows = qmtest::runTask(container->database()->appDatabase()->select(
            QStringLiteral("SELECT count(*) FROM links WHERE url = ?"), {url}));
        return rows.rowCount() == 1 && qm::sqlValueText(rows.at(0, 0)) == QStringLiteral("1");
    };
    ASSERT_TRUE(program.until(stored)) << "the shared link was not stored";

    QQuickItem* accept = nullptr;
    const bool asked = program.until(
        [&] {
            accept = program.window()->findChild<QQuickItem*>(QStringLiteral("confirmButton"));
            return accept && accept->isVisible();
        },
        10000);
    ASSERT_TRUE(asked) << "the consent question was never asked";
    ControlWalker::press(accept);
    ASSERT_TRUE(program.until([&] { return container->aiConsent().status() == qm::AiConsentStatus::granted; }))
        << "the answer was not stored";
    EXPECT_TRUE(stored());
}

} // namespace
