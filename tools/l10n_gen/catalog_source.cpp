/*
 * Reads the message catalogues of the interface, one JSON document per locale, and checks them
 * against the English one. loadCatalogs joins the files on disk by locale and passes the bytes to
 * parseCatalogs, which takes keys, parameters and plural shape from English and then tests each
 * locale's messages with a Checker. Texts become lists of segments, either literal text or the
 * index of a declared parameter. Problems are appended to the caller's list and mostly do not stop
 * the work, so a caller has to look at that list before using the returned set, which may be
 * partial.
 */
#include "catalog_source.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace qm::l10ngen {

namespace {

const QString kEnglish = QStringLiteral("en");

// Names that a key or a parameter cannot take: C++ keywords and the members the catalogue class already has.
bool isReservedName(const QString& name) {
    static const QSet<QString> reserved{
        "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class",
        "concept", "const", "consteval", "constexpr", "constinit", "continue", "co_await", "co_return",
        "co_yield", "decltype", "default", "delete", "do", "double", "else", "enum", "explicit", "export",
        "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
        "namespace", "new", "noexcept", "not", "nullptr", "operator", "or", "private", "protected", "public",
        "register", "requires", "return", "short", "signed", "sizeof", "static", "struct", "switch",
        "template", "this", "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned",
        "using", "virtual", "void", "volatile", "while", "xor",
        // Members of the generated class and its base.
        "localeName", "text", "format", "keys", "keyIndex", "plain", "join", "joinPlural", "delegate",
        "supportedLocales", "table"};
    return reserved.contains(name);
}

// Names start with a lower-case ASCII letter: "saveAll2" passes, while "SaveAll", "2nd" and the
// reserved "class" do not.
bool isIdentifier(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch() && !isReservedName(name);
}

QString fileName(const QString& locale) {
    return QStringLiteral("app_%1.json").arg(locale);
}

QString joinedNames(const QList<QString>& names) {
    return QLatin1Char('{') + QStringList(names).join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Splits a template into literal pieces and parameters; braces around anything but a declared name stay text.
Template parseTemplate(const QString& source, const QList<Parameter>& parameters, QStringList* undeclared) {
    // With name declared, "Hi {name}, {x}!" gives the literal "Hi ", parameter 0 and the literal
    // ", {x}!", and x is added to undeclared.
    Template result;
    QString literal;
    // Empty literals are not stored, so "{a}{b}" gives two parameter segments with nothing between
    // them. The index -1 marks a segment as text.
    auto flushLiteral = [&] {
        if (!literal.isEmpty()) {
            result.append(Segment{literal, -1});
            literal.clear();
        }
    };
    qsizetype i = 0;
    while (i < source.size()) {
        const QChar c = source.at(i);
        if (c == u'{') {
            const qsizetype close = source.indexOf(u'}', i + 1);
            if (close > i) {
                const QString inner = source.mid(i + 1, close - i - 1);
                int index = -1;
                for (int p = 0; p < parameters.size(); ++p) {
                    if (parameters.at(p).name == inner)
                        index = p;
                }
                if (index >= 0) {
                    flushLiteral();
                    result.append(Segment{QString(), index});
                    i = close + 1;
                    continue;
                }
                static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
                // Only something shaped like a name is reported; "{1}" or "{a b}" is plain text
                // and passes without a complaint.
                if (undeclared && identifier.match(inner).hasMatch())
                    undeclared->append(inner);
            }
        }
        literal.append(c);
        // Moves on by one character, not past the closing brace, so an inner brace gets its own
        // turn: "{{name}}" becomes the literal "{", the parameter and the literal "}".
        ++i;
    }
    flushLiteral();
    return result;
}

QList<QString> usedParameterNames(const Template& t, const QList<Parameter>& parameters) {
    // Collecting indexes first and then walking the declarations gives each name once and in
    // declared order, whatever the text does: with a and b declared, "{b} of {a}, {b}" gives a, b.
    // checkTemplate can therefore compare plain lists.
    QSet<int> used;
    for (const Segment& s : t) {
        if (s.parameter >= 0)
            used.insert(s.parameter);
    }
    QList<QString> names;
    for (int p = 0; p < parameters.size(); ++p) {
        if (used.contains(p))
            names.append(parameters.at(p).name);
    }
    return names;
}

QList<QString> declaredNames(const QList<Parameter>& parameters) {
    QList<QString> names;
    for (const Parameter& p : parameters)
        names.append(p.name);
    return names;
}

// Holds a reference to the caller's error list, which must outlive it. Its methods report and,
// where they can, go on, so that one run lists many problems at once.
class Checker {
public:
    explicit Checker(QStringList& errors) : errors_(errors) {}

    void fail(const QString& locale, const QString& problem) {
        errors_.append(fileName(locale) + QStringLiteral(": ") + problem);
    }

    // A null bytes means the file was not there. No root comes back if the file is missing, is not
    // JSON or is not an object, but a wrong "@@locale" is only reported, so the keys of that file
    // are still checked.
    std::optional<QJsonObject> readRoot(const QString& locale, const QByteArray* bytes) {
        if (!bytes) {
            fail(locale, QStringLiteral("file is missing"));
            return std::nullopt;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            fail(locale, QStringLiteral("not valid JSON at offset %1: %2")
                             .arg(parseError.offset)
                             .arg(parseError.errorString()));
            return std::nullopt;
        }
        if (!document.isObject()) {
            fail(locale, QStringLiteral("the top level must be an object"));
            return std::nullopt;
        }
        const QJsonObject root = document.object();
        const QJsonValue declared = root.value(QStringLiteral("@@locale"));
        if (declared.toString() != locale)
            fail(locale, QStringLiteral("\"@@locale\" must be \"%1\"").arg(locale));
        return root;
    }

    // Checks one template of `key` against the declared parameters; `form` names the plural form, if any.
    Template checkTemplate(const QString& locale, const KeyDeclaration& declaration, const QString& source,
                           const QString& form) {
        QStringList undeclared;
        Template result = parseTemplate(source, declaration.parameters, &undeclared);
        const QList<QString> used = usedParameterNames(result, declaration.parameters);
        const QList<QString> declared = declaredNames(declaration.parameters);
        const QString where = form.isEmpty()
                                  ? QStringLiteral("key \"%1\"").arg(declaration.key)
                                  : QStringLiteral("key \"%1\" form \"%2\"").arg(declaration.key, form);
        // Each text has to use all declared parameters, in any order, and this holds for both
        // plural forms. With count declared, a form "one" reading "1 item" is reported as using {}
        // where English declares {count}. The template is returned all the same.
        if (used != declared) {
            QString problem = QStringLiteral("%1 uses the parameters %2 but English declares %3")
                                  .arg(where, joinedNames(used), joinedNames(declared));
            if (!undeclared.isEmpty())
                problem += QStringLiteral(" (unknown: %1)").arg(joinedNames(undeclared));
            fail(locale, problem);
        }
        return result;
    }

    // The shape is set by English: a plural key needs an object in each locale that has it, any
    // other key a text. An empty result means the wrong shape; a mismatch of parameters is
    // reported but still gives a message.
    std::optional<Message> checkMessage(const QString& locale, const KeyDeclaration& declaration,
                                        const QJsonValue& value) {
        if (!declaration.plural) {
            if (!value.isString()) {
                fail(locale, QStringLiteral("key \"%1\" must be a text").arg(declaration.key));
                return std::nullopt;
            }
            return Message{checkTemplate(locale, declaration, value.toString(), QString()), {}};
        }
        if (!value.isObject()) {
            fail(locale,
                 QStringLiteral("key \"%1\" must be a plural object with the forms \"one\" and \"other\"")
                     .arg(declaration.key));
            return std::nullopt;
        }
        const QJsonObject forms = value.toObject();
        // A flag instead of an early return, so a key that lacks "one" and also has "few" gets
        // both reports.
        bool complete = true;
        for (const QString& form : {QStringLiteral("one"), QStringLiteral("other")}) {
            if (!forms.value(form).isString()) {
                fail(locale,
                     QStringLiteral("plural key \"%1\" lacks the form \"%2\"").arg(declaration.key, form));
                complete = false;
            }
        }
        for (auto it = forms.begin(); it != forms.end(); ++it) {
            if (it.key() != u"one" && it.key() != u"other") {
                fail(locale, QStringLiteral(
                                 "plural key \"%1\" has the form \"%2\"; only \"one\" and \"other\" are used")
                                 .arg(declaration.key, it.key()));
                complete = false;
            }
        }
        if (!complete)
            return std::nullopt;
        Message message;
        message.one = checkTemplate(locale, declaration, forms.value(QStringLiteral("one")).toString(),
                                    QStringLiteral("one"));
        message.other = checkTemplate(locale, declaration, forms.value(QStringLiteral("other")).toString(),
                                      QStringLiteral("other"));
        return message;
    }

    // A key is plural if its English value is an object. Entries starting with @ describe a
    // message ("@save" belongs to "save") and do not become keys.
    QList<KeyDeclaration> declareKeys(const QJsonObject& english) {
        QList<KeyDeclaration> keys;
        for (auto it = english.begin(); it != english.end(); ++it) {
            const QString key = it.key();
            if (key.startsWith(u'@')) {
                if (key != u"@@locale" && !english.contains(key.mid(1)))
                    fail(kEnglish, QStringLiteral("metadata \"%1\" has no message").arg(key));
                continue;
            }
            if (!isIdentifier(key)) {
                fail(kEnglish, QStringLiteral("key \"%1\" is not a usable member name").arg(key));
                continue;
            }
            KeyDeclaration declaration{key, declareParameters(key, english.value(QLatin1Char('@') + key)),
                                       it.value().isObject()};
            // The first parameter is the count that chooses the form; further ones are only inserted.
            if (declaration.plural &&
                (declaration.parameters.isEmpty() || !declaration.parameters.constFirst().isInt)) {
                fail(kEnglish, QStringLiteral("plural key \"%1\" must declare its count, a parameter of type "
                                              "\"int\", first")
                                   .arg(key));
            }
            // Added even if its count was refused above, so the locales are still compared against
            // it.
            keys.append(declaration);
        }
        // Code-unit order, which the catalogue's key lookup relies on.
        std::sort(keys.begin(), keys.end(),
                  [](const KeyDeclaration& a, const KeyDeclaration& b) { return a.key < b.key; });
        return keys;
    }

private:
    // The position in the returned list is the index that template segments store, so the order in
    // "params" matters. A refused entry is left out and later ones move up.
    QList<Parameter> declareParameters(const QString& key, const QJsonValue& metadata) {
        QList<Parameter> parameters;
        if (metadata.isUndefined())
            return parameters;
        const QJsonValue list = metadata.toObject().value(QStringLiteral("params"));
        if (!list.isArray()) {
            fail(kEnglish, QStringLiteral("metadata \"@%1\" must hold a \"params\" list").arg(key));
            return parameters;
        }
        for (const QJsonValue& entry : list.toArray()) {
            const QString name = entry.toObject().value(QStringLiteral("name")).toString();
            const QString type = entry.toObject().value(QStringLiteral("type")).toString();
            if (!isIdentifier(name))
                fail(kEnglish,
                     QStringLiteral("key \"%1\" has the unusable parameter name \"%2\"").arg(key, name));
            else if (type != u"int" && type != u"String")
                fail(kEnglish,
                     QStringLiteral(
                         "parameter \"%1\" of key \"%2\" has the type \"%3\"; use \"int\" or \"String\"")
                         .arg(name, key, type));
            else if (std::any_of(parameters.begin(), parameters.end(),
                                 [&](const Parameter& p) { return p.name == name; }))
                fail(kEnglish,
                     QStringLiteral("key \"%1\" declares the parameter \"%2\" twice").arg(key, name));
            else
                parameters.append(Parameter{name, type == u"int"});
        }
        return parameters;
    }

    QStringList& errors_;
};

} // namespace

// The order here is the order of the locales in the result. The third field names a parent; only
// zh_HK has one, and that lets its file leave keys out.
const QList<LocaleSpec>& supportedLocaleSpecs() {
    static const QList<LocaleSpec> specs{
        {"de", "AppLocalizationsDe", {}},        {"en", "AppLocalizationsEn", {}},
        {"es", "AppLocalizationsEs", {}},        {"fr", "AppLocalizationsFr", {}},
        {"it", "AppLocalizationsIt", {}},        {"ms", "AppLocalizationsMs", {}},
        {"pt", "AppLocalizationsPt", {}},        {"th", "AppLocalizationsTh", {}},
        {"vi", "AppLocalizationsVi", {}},        {"zh", "AppLocalizationsZh", {}},
        {"zh_HK", "AppLocalizationsZhHk", "zh"},
    };
    return specs;
}

// English is read first because it declares what the others are measured by; without it there is
// nothing to compare and an empty set is returned, with the reason in errors.
CatalogSet parseCatalogs(const QMap<QString, QByteArray>& documents, QStringList& errors) {
    Checker checker(errors);
    CatalogSet set;
    // Returns a pointer into documents, so null tells a missing file from an empty one. It stays
    // valid because documents is not changed here.
    auto bytesOf = [&](const QString& locale) -> const QByteArray* {
        auto it = documents.find(locale);
        return it == documents.end() ? nullptr : &it.value();
    };
    const std::optional<QJsonObject> english = checker.readRoot(kEnglish, bytesOf(kEnglish));
    if (!english)
        return set;
    set.keys = checker.declareKeys(*english);
    QSet<QString> known;
    for (const KeyDeclaration& declaration : set.keys)
        known.insert(declaration.key);

    for (const LocaleSpec& spec : supportedLocaleSpecs()) {
        // The English root is reused, since reading it again would report its problems twice.
        const std::optional<QJsonObject> root =
            spec.name == kEnglish ? english : checker.readRoot(spec.name, bytesOf(spec.name));
        if (!root)
            continue;
        LocaleCatalog catalog{spec.name, spec.className, spec.parentLocale, {}};
        for (auto it = root->begin(); it != root->end(); ++it) {
            if (!it.key().startsWith(u'@') && !known.contains(it.key()))
                checker.fail(spec.name,
                             QStringLiteral("extra key \"%1\" (not in app_en.json)").arg(it.key()));
        }
        for (const KeyDeclaration& declaration : set.keys) {
            const QJsonValue value = root->value(declaration.key);
            // Only an absent key counts as missing. A JSON null is a value, so it goes on to
            // checkMessage and is refused there for its shape.
            if (value.isUndefined()) {
                if (spec.parentLocale.isEmpty())
                    checker.fail(spec.name, QStringLiteral("missing key \"%1\"").arg(declaration.key));
                continue;
            }
            if (std::optional<Message> message = checker.checkMessage(spec.name, declaration, value))
                catalog.messages.insert(declaration.key, *message);
        }
        set.locales.append(catalog);
    }
    return set;
}

CatalogSet loadCatalogs(const QString& directory, QStringList& errors) {
    QMap<QString, QByteArray> documents;
    const QDir dir(directory);
    // Each area of the interface may keep its messages in a folder of its own (<area>/app_<locale>.json);
    // they join the main file of their locale, and a key may be declared only once.
    const QStringList areas = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const LocaleSpec& spec : supportedLocaleSpecs()) {
        QFile file(dir.filePath(fileName(spec.name)));
        // A locale without a main file is left out of documents and its area files are not read;
        // parseCatalogs then reports the file as missing.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = file.readAll();
        QJsonObject merged;
        bool mergeable = true;
        // Areas come sorted by name, so if two of them declare a key, the later name is the one
        // reported.
        for (const QString& area : areas) {
            QFile part(dir.filePath(area + QLatin1Char('/') + fileName(spec.name)));
            if (!part.open(QIODevice::ReadOnly))
                continue;
            // The main file is parsed only once an area file for the locale turns up. If it is not
            // an object, mergeable stays false and its bytes are passed on untouched, so
            // parseCatalogs reports on the original text.
            if (mergeable && merged.isEmpty()) {
                const QJsonDocument main = QJsonDocument::fromJson(bytes);
                mergeable = main.isObject();
                merged = main.object();
            }
            QJsonParseError error{};
            const QJsonDocument fragment = QJsonDocument::fromJson(part.readAll(), &error);
            const QString where = area + QLatin1Char('/') + fileName(spec.name);
            if (!fragment.isObject()) {
                errors.append(where + QStringLiteral(": not a JSON object (") + error.errorString() + u')');
                continue;
            }
            const QJsonObject object = fragment.object();
            for (auto it = object.begin(); it != object.end(); ++it) {
                // An area file may carry this marker, but it is not merged: the one in the main
                // file is what readRoot checks.
                if (it.key() == QLatin1String("@@locale"))
                    continue;
                // The first declaration stays. Entries starting with @ are held to the same rule,
                // so a key's metadata may not be repeated in another file either.
                if (merged.contains(it.key())) {
                    errors.append(where + QStringLiteral(": key \"%1\" is declared twice").arg(it.key()));
                    continue;
                }
                merged.insert(it.key(), it.value());
            }
        }
        // A main file that is not an object is reported by the parser as it stands.
        if (mergeable && !merged.isEmpty())
            bytes = QJsonDocument(merged).toJson(QJsonDocument::Compact);
        documents.insert(spec.name, bytes);
    }
    return parseCatalogs(documents, errors);
}

} // namespace qm::l10ngen
