#pragma once

#include <QList>
#include <QString>

#include <optional>

class QJsonObject;

namespace qm {

// One link of a server-side import and what became of it.
struct MobileLinksImportItem {
    QString url;
    QString status;
    std::optional<QString> linkId;
    std::optional<QString> contentHash;
    bool gotContent = false;
    bool aiProcessed = false;
};

// The answer of a server-side links import. Counts: null gives 0, fractions round, anything else (numeric
// text included) throws MalformedDataException; "items" missing or null is empty, another type than a list throws,
// elements that are not objects are skipped; a text field of another type throws.
class MobileLinksImportResponse {
public:
    struct Fields {
        qint64 imported = 0;
        qint64 skipped = 0;
        qint64 gotContent = 0;
        qint64 aiProcessed = 0;
        QList<MobileLinksImportItem> items;
    };

    static MobileLinksImportResponse fromJson(const QJsonObject& json);
    explicit MobileLinksImportResponse(Fields fields) : m(std::move(fields)) {}

    qint64 imported() const { return m.imported; }
    qint64 skipped() const { return m.skipped; }
    qint64 gotContent() const { return m.gotContent; }
    qint64 aiProcessed() const { return m.aiProcessed; }
    const QList<MobileLinksImportItem>& items() const { return m.items; }

private:
    Fields m;
};

} // namespace qm
