#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace qmshots {

class FixtureLibrary;

// One named state to render: a QML document whose root item fills the window (popups open themselves).
// `setup`, when set, runs before the document is created: it builds what the state shows (view models over
// the fixture library's container, or over fakes), parents every object it makes to `owner` (destroyed once
// the state is rendered) and returns the root item's initial properties.
struct Scenario {
    QString name;
    QByteArray qml;
    std::function<QVariantMap(FixtureLibrary& library, QObject* owner)> setup = {};
};

// The frame of most states: a page-coloured surface (id root) holding `body`.
QByteArray page(const QByteArray& body);

// Texts a state words in C++ (a question's request, a failure's sentence), as a map QML reads by key: worded
// now and again whenever the interface language changes, as the application words them for the language
// shown. Owned by `owner`.
QObject* wordedTexts(QObject* owner, std::function<QVariantMap()> word);

// A notice shown the way the application's view models show one: worded now and again whenever the interface
// language changes. The window's queue of notices, holding it, is owned by `owner`; a state shows it with
// `SnackBarHost { queue: root.notices }` and the key "notices" of its initial properties.
QObject* shownNotice(QObject* owner, std::function<QString()> word, bool isError);

// The whole scenario table: the shared components' states, then each area's.
const QList<Scenario>& scenarios();

// Each area of screens lists its states in its own file (scenarios_<area>.cpp).
QList<Scenario> homeScenarios();
QList<Scenario> libraryScenarios();
QList<Scenario> linkDetailScenarios();
QList<Scenario> linkEditorScenarios();
QList<Scenario> accountScenarios();
QList<Scenario> teamScenarios();
QList<Scenario> settingsScenarios();
QList<Scenario> diagnosticsScenarios();
QList<Scenario> fileDialogScenarios();

} // namespace qmshots
