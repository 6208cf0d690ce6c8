#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>

namespace qmtest {

// A place inside a JSON document: object keys and array indexes from the root.
using JsonPath = QList<std::variant<QString, int>>;

QString describe(const JsonPath& path);

// Every key path of the document: each key of each object, and the first element of each array (with what
// lies inside them), in document order.
QList<JsonPath> keyPaths(const QJsonValue& root);

// The document with the value at `path` replaced, or removed when `value` is empty (a key left out, an
// element taken out of its array).
QJsonValue withValueAt(const QJsonValue& root, const JsonPath& path, const std::optional<QJsonValue>& value);

// The stand-ins tried at every path: missing, null, integer, fraction, a number beyond every integer type,
// text, boolean, array and object.
struct Replacement {
    const char* name;
    std::optional<QJsonValue> value;
};
const QList<Replacement>& replacements();

// Silences the log while alive: the cases log every request and every skipped row, and thousands of lines
// would hide a failure.
struct QuietLog {
    QuietLog()
        : previous(qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {})) {}
    ~QuietLog() { qInstallMessageHandler(previous); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
    QtMessageHandler previous;
};

} // namespace qmtest
