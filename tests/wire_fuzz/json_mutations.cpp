/*
 * Makes malformed documents for the fuzz tests out of one valid document. keyPaths lists the
 * places to damage, withValueAt returns a copy damaged at one of them with a value from
 * replacements, and describe turns the place into text for a failure message. The functions keep
 * no state beyond the constant table, and the document passed in is left unchanged.
 */
#include "json_mutations.h"

namespace qmtest {

// Gives .data[0].id for the key data, the index 0 and the key id.
QString describe(const JsonPath& path) {
    QString text;
    for (const auto& step : path) {
        if (const auto* key = std::get_if<QString>(&step))
            text += u'.' + *key;
        else
            text += QStringLiteral("[%1]").arg(std::get<int>(step));
    }
    return text.isEmpty() ? QStringLiteral("(root)") : text;
}

namespace {

// Adds a container's path before the paths inside it. Of an array it follows index 0 alone, and an
// empty array adds nothing beyond its own path.
void collect(const QJsonValue& value, const JsonPath& prefix, QList<JsonPath>& out) {
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            JsonPath path = prefix;
            path.append(it.key());
            out.append(path);
            collect(it.value(), path, out);
        }
    } else if (value.isArray() && !value.toArray().isEmpty()) {
        JsonPath path = prefix;
        path.append(0);
        out.append(path);
        collect(value.toArray().first(), path, out);
    }
}

} // namespace

QList<JsonPath> keyPaths(const QJsonValue& root) {
    QList<JsonPath> paths;
    collect(root, {}, paths);
    return paths;
}

QJsonValue withValueAt(const QJsonValue& root, const JsonPath& path, const std::optional<QJsonValue>& value) {
    if (path.isEmpty())
        return value.value_or(QJsonValue(QJsonValue::Undefined));
    const JsonPath rest = path.mid(1);
    if (const auto* key = std::get_if<QString>(&path.first())) {
        QJsonObject object = root.toObject();
        // A removal is done here, in the parent, since the key has to be taken out of its object.
        // A replacement recurses and stores the rebuilt child under the same key.
        if (rest.isEmpty() && !value)
            object.remove(*key);
        else
            object.insert(*key, withValueAt(object.value(*key), rest, value));
        return object;
    }
    const int index = std::get<int>(path.first());
    QJsonArray array = root.toArray();
    if (rest.isEmpty() && !value)
        array.removeAt(index);
    else
        array.replace(index, withValueAt(array.at(index), rest, value));
    return array;
}

const QList<Replacement>& replacements() {
    static const QList<Replacement> all = {
        {"missing", std::nullopt},
        {"null", QJsonValue(QJsonValue::Null)},
        {"integer", QJsonValue(qint64(7))},
        {"fraction", QJsonValue(0.5)},
        {"1e300", QJsonValue(1e300)},
        {"string", QJsonValue(QStringLiteral("x"))},
        {"boolean", QJsonValue(true)},
        {"array", QJsonValue(QJsonArray{})},
        {"object", QJsonValue(QJsonObject{})},
    };
    return all;
}

} // namespace qmtest
