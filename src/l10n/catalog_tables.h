#pragma once

// Layout of the generated message tables (see tools/l10n_gen). Everything is constant data, so the tables
// are ready before any code runs and cost nothing to load.
namespace qm::l10n {

struct KeyInfo {
    const char16_t* name;
    int nameLength;
    int parameterCount;
    int intParameterMask; // bit i set: parameter i is an integer
    bool plural;          // a plural message's first parameter is the integer count that picks its form
};

struct KeyTable {
    const KeyInfo* keys; // sorted by name in UTF-16 code-unit order
    int count;
};

// A literal piece of `LocaleTable::text`, or (parameter >= 0) the place of a parameter.
struct Segment {
    int offset;
    int length;
    int parameter;
};

// The segments of one message. Plural messages store the "other" form first, then the "one" form.
// segmentCount < 0: the locale leaves the message to its parent locale.
struct MessageEntry {
    int firstSegment;
    int segmentCount;
    int oneSegmentCount;
};

struct LocaleTable {
    const char16_t* localeName;
    const char16_t* text;
    const Segment* segments;
    const MessageEntry* messages; // indexed like KeyTable::keys
    const LocaleTable* parent;
};

} // namespace qm::l10n
