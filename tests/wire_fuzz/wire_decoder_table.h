#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>

namespace qmtest {

// One decoder of outside data: the type whose reader it is (as declared in the source), a valid document
// and the call that reads it.
struct DecoderRow {
    QString name;
    QString type;
    QJsonValue sample;
    std::function<void(const QJsonValue&)> decode;
};
const QList<DecoderRow>& decoderRows();

// Parses a sample; a typo in a test's JSON fails loudly.
QJsonValue sampleJson(const char* text);

} // namespace qmtest
