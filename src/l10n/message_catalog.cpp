/*
 * Finds messages in constant tables and joins their segments into text. A key is looked up by
 * binary search, and its index then selects the entry in the locale's table or in the nearest
 * parent that has the message. text() and format() start from a key, while the protected members
 * take an index directly. Only pointers to the tables are kept, and returned strings may point
 * into them, so the tables must outlive both.
 */
#include "l10n/message_catalog.h"

#include "l10n/catalog_tables.h"
#include "l10n/plural_rules.h"

#include <QLocale>
#include <QVariant>

#include <algorithm>
#include <string>

namespace qm::l10n {

namespace {

QStringView keyName(const KeyInfo& key) {
    return QStringView(key.name, key.nameLength);
}

// The tables are static data: a QString over them needs neither a copy nor an allocation.
QString rawText(const char16_t* text, qsizetype length) {
    return QString::fromRawData(reinterpret_cast<const QChar*>(text), length);
}

} // namespace

MessageCatalog::MessageCatalog(const LocaleTable& table, const KeyTable& keys)
    : table_(&table), keys_(&keys) {}

MessageCatalog::~MessageCatalog() = default;

QString MessageCatalog::localeName() const {
    return rawText(table_->localeName, qsizetype(std::char_traits<char16_t>::length(table_->localeName)));
}

int MessageCatalog::keyCount() const {
    return keys_->count;
}

int MessageCatalog::keyIndex(QStringView key) const {
    const KeyInfo* begin = keys_->keys;
    const KeyInfo* end = begin + keys_->count;
    // The search yields the first key not less than the wanted one, which may be a longer key or
    // the end, hence the equality test afterwards. It relies on the table being sorted by the same
    // code-unit comparison.
    const KeyInfo* found = std::lower_bound(begin, end, key, [](const KeyInfo& info, QStringView wanted) {
        return keyName(info).compare(wanted) < 0;
    });
    return found != end && keyName(*found) == key ? int(found - begin) : -1;
}

// The index is not checked here or in the accessors below, so the -1 of keyIndex must be caught
// first.
QString MessageCatalog::keyAt(int index) const {
    return keyName(keys_->keys[index]).toString();
}

int MessageCatalog::parameterCount(int index) const {
    return keys_->keys[index].parameterCount;
}

bool MessageCatalog::parameterIsInt(int index, int parameter) const {
    // A mask of 5 (binary 101) marks parameters 0 and 2 as integers.
    return (keys_->keys[index].intParameterMask >> parameter) & 1;
}

bool MessageCatalog::isPlural(int index) const {
    return keys_->keys[index].plural;
}

QString MessageCatalog::text(QStringView key) const {
    const int index = keyIndex(key);
    if (index < 0 || parameterCount(index) != 0)
        return QString();
    return plain(index);
}

std::optional<QString> MessageCatalog::format(QStringView key, const QList<QVariant>& arguments) const {
    const int index = keyIndex(key);
    if (index < 0 || arguments.size() != parameterCount(index))
        return std::nullopt;
    QList<QString> texts;
    texts.reserve(arguments.size());
    for (int p = 0; p < arguments.size(); ++p) {
        // Integers are written as bare digits without locale grouping, and a value that cannot be
        // converted becomes 0.
        texts.append(parameterIsInt(index, p) ? QString::number(arguments.at(p).toLongLong())
                                              : arguments.at(p).toString());
    }
    const qint64 count = isPlural(index) ? arguments.at(0).toLongLong() : 0;
    return compose(index, count, texts.constData(), texts.size());
}

const MessageEntry& MessageCatalog::entry(int index, const LocaleTable*& owner) const {
    owner = table_;
    // The owner is handed back with the entry because segment numbers and text offsets are valid
    // only in the table they came from.
    while (owner->messages[index].segmentCount < 0 && owner->parent)
        owner = owner->parent;
    return owner->messages[index];
}

QString MessageCatalog::plain(int index) const {
    const LocaleTable* owner = nullptr;
    const MessageEntry& e = entry(index, owner);
    // A single piece is returned as a view of the table's text, without allocating.
    if (e.segmentCount == 1) {
        const Segment& s = owner->segments[e.firstSegment];
        return rawText(owner->text + s.offset, s.length);
    }
    return joinSegments(*owner, e.firstSegment, e.segmentCount, nullptr, 0);
}

QString MessageCatalog::join(int index, std::initializer_list<QString> arguments) const {
    return compose(index, 0, arguments.begin(), qsizetype(arguments.size()));
}

QString MessageCatalog::joinPlural(int index, qint64 count, std::initializer_list<QString> arguments) const {
    return compose(index, count, arguments.begin(), qsizetype(arguments.size()));
}

QString MessageCatalog::compose(int index, qint64 count, const QString* arguments,
                                qsizetype argumentCount) const {
    const LocaleTable* owner = nullptr;
    const MessageEntry& e = entry(index, owner);
    // The form follows the rules of the requested locale even when a parent supplies the text.
    // Without a "one" form the "other" form serves all counts.
    const bool one =
        isPlural(index) && e.oneSegmentCount > 0 && pluralSelectsOne(QStringView(table_->localeName), count);
    // With firstSegment 10, segmentCount 3 and oneSegmentCount 2, "other" covers segments 10 to 12
    // and "one" covers 13 and 14.
    const int first = one ? e.firstSegment + e.segmentCount : e.firstSegment;
    const int segments = one ? e.oneSegmentCount : e.segmentCount;
    return joinSegments(*owner, first, segments, arguments, argumentCount);
}

QString MessageCatalog::joinSegments(const LocaleTable& owner, int first, int count, const QString* arguments,
                                     qsizetype argumentCount) const {
    // The first pass adds up the length so that the second appends without growing the buffer.
    // Both skip a parameter that has no argument.
    qsizetype size = 0;
    for (int i = first; i < first + count; ++i) {
        const Segment& s = owner.segments[i];
        size +=
            s.parameter < 0 ? s.length : (s.parameter < argumentCount ? arguments[s.parameter].size() : 0);
    }
    QString result;
    result.reserve(size);
    // Pieces and arguments are appended as they are: nothing is scanned for placeholders again.
    for (int i = first; i < first + count; ++i) {
        const Segment& s = owner.segments[i];
        if (s.parameter < 0)
            result.append(QStringView(owner.text + s.offset, s.length));
        else if (s.parameter < argumentCount)
            result.append(arguments[s.parameter]);
    }
    return result;
}

QString MessageCatalog::localeText(const QLocale& locale) {
    return locale.bcp47Name().replace(u'-', u'_');
}

} // namespace qm::l10n
