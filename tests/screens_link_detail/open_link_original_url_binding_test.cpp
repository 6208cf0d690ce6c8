// The address of the link open on screen, published so that the clipboard offer skips it: from the detail
// page's link, or from an address field of a page opened over it, whose text wins and follows every edit.
#include "presentation/helpers/open_link_original_url_binding.h"
#include "presentation/state/link_detail_actions.h"
#include "support/wait_for.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace qmtest {
namespace {

using qm::OpenLinkOriginalUrlBinding;

class OpenLinkOriginalUrlBindingTest : public ::testing::Test {
protected:
    // A text field as the screens make it.
    std::unique_ptr<QObject> textField(const QString& text) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nTextInput {}", QUrl(QStringLiteral("qrc:/binding_test.qml")));
        std::unique_ptr<QObject> field(component.create());
        EXPECT_TRUE(field) << component.errorString().toStdString();
        if (field)
            field->setProperty("text", text);
        return field;
    }

    // Lets the publishes scheduled after the current event run.
    static void settle() { QTest::qWait(5); }

    QQmlEngine engine;
    qm::OpenLinkOriginalUrlNotifier notifier;
};

TEST_F(OpenLinkOriginalUrlBindingTest, TheFieldsTextWinsFollowsEachEditAndBlankPublishesNone) {
    OpenLinkOriginalUrlBinding detail(notifier);
    detail.setUrl(QStringLiteral("  https://example.org/detail  "));
    settle();
    EXPECT_EQ(notifier.url(), QStringLiteral("https://example.org/detail"));

    // A page with an address field opens over the detail page.
    auto editor = std::make_unique<OpenLinkOriginalUrlBinding>(notifier);
    auto field = textField(QStringLiteral("https://example.org/typed"));
    ASSERT_TRUE(field);
    editor->setUrl(QStringLiteral("https://example.org/stored"));
    editor->setTextField(field.get());
    settle();
    EXPECT_EQ(notifier.url(), QStringLiteral("https://example.org/typed")) << "the field's text wins";

    field->setProperty("text", QStringLiteral(" https://example.org/edited "));
    settle();
    EXPECT_EQ(notifier.url(), QStringLiteral("https://example.org/edited"));
    field->setProperty("text", QStringLiteral("   "));
    settle();
    EXPECT_FALSE(notifier.url().has_value()) << "blanks publish none";

    // Without the field the stored address counts again.
    editor->setTextField(nullptr);
    settle();
    EXPECT_EQ(notifier.url(), QStringLiteral("https://example.org/stored"));
    editor->setTextField(field.get());
    field->setProperty("text", QStringLiteral("https://example.org/again"));
    settle();
    EXPECT_EQ(notifier.url(), QStringLiteral("https://example.org/again"));

    // The field goes first: nothing breaks, and nothing more comes from it.
    field.reset();
    settle();
    editor->setUrl(QStringLiteral("https://example.org/after"));
    settle();
    EXPECT_EQ(notifier.url(), QStringLiteral("https://example.org/after"));

    // The page over it closes: the detail page's later changes are not published.
    editor.reset();
    detail.setUrl(QStringLiteral("https://example.org/detail-changed"));
    settle();
    EXPECT_NE(notifier.url(), QStringLiteral("https://example.org/detail-changed"));
}

TEST_F(OpenLinkOriginalUrlBindingTest, SeveralEditsInOneTurnPublishOnce) {
    OpenLinkOriginalUrlBinding binding(notifier);
    auto field = textField(QString());
    ASSERT_TRUE(field);
    binding.setTextField(field.get());
    settle();
    int changes = 0;
    // The notifier outlives this body (it answers the binding's end too): the count's connection ends with it.
    QObject counting;
    QObject::connect(&notifier, &qm::OpenLinkOriginalUrlNotifier::urlChanged, &counting, [&] { ++changes; });
    for (const char* typed : {"h", "ht", "htt", "https://a.example"})
        field->setProperty("text", QString::fromLatin1(typed));
    settle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(notifier.url(), QStringLiteral("https://a.example"));
}

} // namespace
} // namespace qmtest
