// The frame's notices quote shared titles, which come from outside: every text element that does not show
// one of the catalogue's own texts shows plain text, never rich text that could load remote images.

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/providers/share_intake_reactions.h"

#include "support/language_switch.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The body of every element of `type` ("Label {", "Text {") in the QML text, with its nested braces.
QStringList elementBodies(const QString& qml, const QString& type) {
    QStringList bodies;
    const QRegularExpression start(QStringLiteral("\\b") + type + QStringLiteral("\\s*\\{"));
    for (auto it = start.globalMatch(qml); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        int depth = 0;
        for (qsizetype i = match.capturedEnd() - 1; i < qml.size(); ++i) {
            if (qml.at(i) == u'{')
                ++depth;
            else if (qml.at(i) == u'}' && --depth == 0) {
                bodies << qml.mid(match.capturedEnd(), i - match.capturedEnd());
                break;
            }
        }
    }
    return bodies;
}

TEST(AppFrameNotices, TextsOfOutsideOriginArePlainText) {
    QFile file(QStringLiteral(":/qt/qml/Quillmere/app/AppFrame.qml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString qml = QString::fromUtf8(file.readAll());
    const QRegularExpression textBinding(QStringLiteral("^\\s*text:\\s*(.+)$"),
                                         QRegularExpression::MultilineOption);
    int checked = 0;
    for (const QString& type : {QStringLiteral("Label"), QStringLiteral("Text")}) {
        for (const QString& body : elementBodies(qml, type)) {
            const QRegularExpressionMatch text = textBinding.match(body);
            if (!text.hasMatch())
                continue;
            const QString binding = text.captured(1).trimmed();
            // The catalogue's texts and literals are the application's own.
            if (binding.startsWith(QStringLiteral("L10n.catalog.")) || binding.startsWith(u'"'))
                continue;
            ++checked;
            EXPECT_TRUE(body.contains(QStringLiteral("textFormat: Text.PlainText"))) << binding.toStdString();
        }
    }
    EXPECT_GE(checked, 1) << "the notice text is found";
}

// The share intake's notice on the frame reads in the interface language of the moment: a change of language
// while it is shown words it again, and the title or error detail it quotes stays exactly as given. The
// duplicate notice keeps its Re-process action, worded too, and stays shown.
TEST(AppFrameNotices, AShownShareNoticeFollowsAChangeOfLanguage) {
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import Quillmere
ApplicationWindow {
    width: 640; height: 480; visible: true
    property QtObject intake: ShareIntake
    AppFrame { anchors.fill: parent }
}
)");
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    QObject* root = engine.rootObjects().first();
    auto* reactions = qobject_cast<qm::ShareIntakeReactions*>(root->property("intake").value<QObject*>());
    ASSERT_TRUE(reactions);
    QObject* snack = root->findChild<QObject*>(QStringLiteral("shareSnackBar"));
    ASSERT_TRUE(snack);

    const auto t = [] { return &qm::L10n::instance().current(); };
    const QString title = QStringLiteral("Library of Support");
    struct Case {
        const char* name;
        qm::ShareProcessingResult result;
        std::function<QString()> text;
        std::function<QString()> action; // null: a plain notice
    };
    const QList<Case> cases = {
        {"saved", qm::ShareSaved{title}, [&] { return t()->shareSavedSnackbar(title); }, {}},
        {"duplicate", qm::ShareDuplicate{QStringLiteral("link-1"), title},
         [&] { return t()->duplicateDialogContent(title); }, [&] { return t()->duplicateDialogReprocess(); }},
        {"error", qm::ShareError{QStringLiteral("EACCES: /tmp/x")},
         [&] { return t()->shareErrorSnackbar(QStringLiteral("EACCES: /tmp/x")); }, {}},
        {"unsupported", qm::ShareUnsupportedType{}, [&] { return t()->shareUnsupportedTypeSnackbar(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::InterfaceLanguage language;
        reactions->onShareResult(c.result);
        ASSERT_TRUE(QTest::qWaitFor([&] { return snack->property("visible").toBool(); }));
        const QString english = c.text();
        ASSERT_EQ(snack->property("text").toString(), english);
        language.switchTo("de");
        EXPECT_TRUE(QTest::qWaitFor([&] { return snack->property("text").toString() == c.text(); }))
            << snack->property("text").toString().toStdString();
        EXPECT_NE(snack->property("text").toString(), english);
        EXPECT_EQ(snack->property("actionLabel").toString(), c.action ? c.action() : QString());
        if (c.action)
            EXPECT_NE(snack->property("actionLabel").toString(), QStringLiteral("Re-process"));
        EXPECT_TRUE(snack->property("visible").toBool());
        snack->setProperty("visible", false); // as its close button does
    }
}

} // namespace
