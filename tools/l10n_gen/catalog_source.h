#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The message catalogue as the translators write it (one JSON file per locale), checked against English.
namespace qm::l10ngen {

struct Parameter {
    QString name;
    bool isInt = false;
};

// A template piece: literal text, or the index of a parameter in the English order.
struct Segment {
    QString text;
    int parameter = -1;
};
using Template = QList<Segment>;

struct Message {
    Template other; // the only template of a non-plural message
    Template one;   // plural messages only
};

struct KeyDeclaration {
    QString key;
    QList<Parameter> parameters;
    bool plural = false;
};

struct LocaleCatalog {
    QString name;         // "de", "zh_HK", ...
    QString className;    // "AppLocalizationsDe"
    QString parentLocale; // "zh" for zh_HK: keys missing here come from it
    QMap<QString, Message> messages;
};

struct CatalogSet {
    QList<KeyDeclaration> keys;   // sorted by key
    QList<LocaleCatalog> locales; // in the order of the supported locales
};

struct LocaleSpec {
    QString name;
    QString className;
    QString parentLocale;
};

// The eleven locales in the order the application offers them.
const QList<LocaleSpec>& supportedLocaleSpecs();

// Reads app_<locale>.json for every supported locale from `directory`. Every problem found is appended to
// `errors` as one line naming the file and the key; the result is only meaningful when `errors` stays empty.
CatalogSet loadCatalogs(const QString& directory, QStringList& errors);

// Same checks on in-memory documents (locale name → JSON bytes); a locale without an entry is reported
// missing.
CatalogSet parseCatalogs(const QMap<QString, QByteArray>& documents, QStringList& errors);

} // namespace qm::l10ngen
