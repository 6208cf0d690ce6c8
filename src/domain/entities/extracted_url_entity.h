#pragma once

#include <QString>

#include <optional>

namespace qm {

// One URL that processing found in a link's content. Has no value equality of its own.
class ExtractedUrlEntity {
public:
    struct Fields {
        QString id; // empty until the entry is stored
        QString url;
        std::optional<QString> description;
        QString type = QStringLiteral("url");
    };

    explicit ExtractedUrlEntity(Fields fields) : m(std::move(fields)) {}

    const QString& id() const { return m.id; }
    const QString& url() const { return m.url; }
    const std::optional<QString>& description() const { return m.description; }
    const QString& type() const { return m.type; }
    const Fields& fields() const { return m; }

private:
    Fields m;
};

} // namespace qm
