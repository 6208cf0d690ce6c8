#pragma once

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_container_fixture.h"

#include "app/app_shell.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace qmtest {

// The editor's container with its real page: `show` puts the page of a view model in a window of its own,
// as the application shows it, over the application shell the page's dialogs reach.
class EditorScreenTest : public EditorContainerTest {
protected:
    void SetUp() override {
        EditorContainerTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        qm::AppShell::setInstance(&shell);
    }
    void TearDown() override {
        page.reset();
        window.reset();
        qm::AppShell::setInstance(nullptr);
        EditorContainerTest::TearDown();
    }

    // The editor page of `vm` filling a window of `width` by `height`, shown and exposed.
    QQuickItem* show(qm::LinkEditorViewModel& vm, int width, int height) {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport Quillmere\nLinkEditorScreen { width: %1; height: %2 }\n")
                              .arg(width)
                              .arg(height)
                              .toUtf8(),
                          QUrl());
        page.reset(component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&vm)}}));
        auto* item = qobject_cast<QQuickItem*>(page.get());
        EXPECT_TRUE(item) << component.errorString().toStdString();
        if (!item)
            return nullptr;
        window = std::make_unique<QQuickWindow>();
        window->resize(width, height);
        item->setParentItem(window->contentItem());
        window->show();
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return item;
    }

    qm::AppShell shell{qm::AppShell::Hooks{}};
    QQmlEngine engine;
    std::unique_ptr<QObject> page;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace qmtest
