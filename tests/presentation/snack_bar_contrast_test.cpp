// The application's snack bar, as its frame shows it, in both themes: the text and the action of a plain
// notice and of an error notice read at least 4.5:1 against the bar's colour (the WCAG measure for text).
#include "app/theme/theme.h"
#include "presentation/base/prompter.h"
#include "presentation/base/snack_bar_queue.h"

#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace qm;

namespace {

// Turns one sRGB channel, from 0 to 1, into linear light: a straight line near black and a power
// curve above it. For example 0.5 becomes (0.555 / 1.055) to the power 2.4, about 0.214.
double channel(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha takes no part, so a
// translucent colour is measured as if it were opaque.
double luminance(const QColor& colour) {
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The lighter colour always goes on top, so the order of the arguments does not matter. Equal
// colours give 1, and black with white gives 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The theme is one shared instance and the test leaves it on Dark, so the mode is put back after
// the test, also when an ASSERT ends it early.
class SnackBarContrastTest : public ::testing::Test {
protected:
    void TearDown() override { Theme::instance().setMode(Theme::Mode::System); }
};

TEST_F(SnackBarContrastTest, TextAndActionsAreReadableOnEveryBar) {
    QQmlEngine engine;
    // The engine must know this resource path before the component is compiled, as the QML below
    // imports the Quillmere module.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Quillmere
Item {
    width: 640; height: 480
    property alias queue: queue
    SnackBarQueue { id: queue }
    SnackBarHost { objectName: "host"; queue: queue }
})",
                      QUrl());
    // create() gives null when the QML does not compile, hence the error text in the assertion.
    // The root owns the queue and the host, and being declared after the engine it is destroyed
    // before it.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* queue = root->property("queue").value<SnackBarQueue*>();
    ASSERT_TRUE(queue);
    auto* host = root->findChild<QQuickItem*>(QStringLiteral("host"));
    ASSERT_TRUE(host);

    const struct {
        const char* name;
        Theme::Mode mode;
        bool error;
    } cases[] = {
        {"light, plain", Theme::Mode::Light, false},
        {"light, error", Theme::Mode::Light, true},
        {"dark, plain", Theme::Mode::Dark, false},
        {"dark, error", Theme::Mode::Dark, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Theme::instance().setMode(c.mode);
        // The notice a person meets when a document has no program to open it.
        queue->enqueue({QStringLiteral("No program here opens this file."), c.error, QStringLiteral("Show in folder"),
                        [] {}});
        ASSERT_TRUE(host->isVisible());
        auto* text = host->findChild<QQuickItem*>(QStringLiteral("snackText"));
        auto* action = host->findChild<QQuickItem*>(QStringLiteral("snackAction"));
        ASSERT_TRUE(text && action);
        ASSERT_TRUE(action->isVisible());
        // The colour to measure belongs to the item that draws the words, which is the content
        // item of the action and not the action itself.
        auto* label = action->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(label);
        EXPECT_EQ(label->property("text").toString(), QStringLiteral("Show in folder"));
        const QColor bar = host->property("color").value<QColor>();
        const double textContrast = contrast(text->property("color").value<QColor>(), bar);
        const double actionContrast = contrast(label->property("color").value<QColor>(), bar);
        EXPECT_GE(textContrast, 4.5) << "text " << text->property("color").value<QColor>().name().toStdString()
                                     << " on " << bar.name().toStdString();
        EXPECT_GE(actionContrast, 4.5) << "action " << label->property("color").value<QColor>().name().toStdString()
                                       << " on " << bar.name().toStdString();
        // The four cases share one queue, which shows one notice at a time. Without this the next
        // notice would wait behind the present one, and the next case would measure the wrong bar.
        queue->dismiss();
        ASSERT_FALSE(host->isVisible());
    }
}

} // namespace
