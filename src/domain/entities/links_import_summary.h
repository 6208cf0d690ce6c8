#pragma once

namespace qm {

// The outcome of one links import run. An import of the guest on the device reports 0 for the last two.
class LinksImportSummary {
public:
    struct Fields {
        int imported = 0;
        int skipped = 0;
        int gotContent = 0;
        int aiProcessed = 0;
    };

    explicit LinksImportSummary(Fields fields) : m(fields) {}

    int imported() const { return m.imported; }
    int skipped() const { return m.skipped; }
    int gotContent() const { return m.gotContent; }
    int aiProcessed() const { return m.aiProcessed; }
    const Fields& fields() const { return m; }

private:
    Fields m;
};

} // namespace qm
