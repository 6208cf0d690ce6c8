#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace qmtest {

// The object of a JSON text; a test typo fails loudly instead of reading as an empty object.
inline QJsonObject jsonObject(const char* text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw std::invalid_argument(std::string("bad test JSON: ") + text);
    return doc.object();
}

} // namespace qmtest
