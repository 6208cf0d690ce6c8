/*
 * Turns a share outcome into text in two ways: the bare name of its alternative, or a short
 * message with its details. Both functions visit the variant with one lambda per alternative and
 * no catch-all, so a new alternative does not compile until each of them handles it.
 */
#include "platform/share_intent/share_processing_result.h"

namespace qm {

namespace {
// Inherits from the lambdas and exposes their call operators together, so overload resolution on
// the held type picks the branch.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;
} // namespace

QString shareResultKind(const ShareProcessingResult& result) {
    return std::visit(
        Overloaded{
            [](const ShareSaved&) { return QStringLiteral("ShareSaved"); },
            [](const ShareDuplicate&) { return QStringLiteral("ShareDuplicate"); },
            [](const ShareTooLarge&) { return QStringLiteral("ShareTooLarge"); },
            [](const ShareOpenPrefillDialog&) { return QStringLiteral("ShareOpenPrefillDialog"); },
            [](const ShareInvalidPayload&) { return QStringLiteral("ShareInvalidPayload"); },
            [](const ShareError&) { return QStringLiteral("ShareError"); },
            [](const ShareEmpty&) { return QStringLiteral("ShareEmpty"); },
            [](const ShareUnsupportedType&) { return QStringLiteral("ShareUnsupportedType"); },
        },
        result);
}

QString describeShareResult(const ShareProcessingResult& result) {
    return std::visit(
        Overloaded{
            [](const ShareInvalidPayload& r) { return QStringLiteral("Invalid payload: ") + r.message; },
            [](const ShareEmpty&) { return QStringLiteral("Empty payload"); },
            [](const ShareOpenPrefillDialog& r) {
                // An empty address counts as absent and falls through to the attachment form, so a
                // stored path a/b.png gives "Open Add link (prefilled; attachment=a/b.png)".
                if (r.url && !r.url->isEmpty())
                    return QStringLiteral("Open Add link (prefilled): ") + *r.url;
                // With neither an address nor a stored path the text reads "attachment=null".
                return QStringLiteral("Open Add link (prefilled; attachment=") +
                       r.localPath.value_or(QStringLiteral("null")) + QStringLiteral(")");
            },
            [](const ShareError& r) { return QStringLiteral("Error: ") + r.message; },
            [](const ShareUnsupportedType&) { return QStringLiteral("Unsupported content type"); },
            [](const ShareTooLarge& r) {
                return QStringLiteral("Too large: ") + QString::number(r.bytes) + QStringLiteral(" bytes");
            },
            [](const ShareDuplicate& r) {
                // A duplicate file carries no address, so it reads "Duplicate URL: null".
                return QStringLiteral("Duplicate URL: ") + r.url.value_or(QStringLiteral("null"));
            },
            [](const ShareSaved& r) { return QStringLiteral("Saved \"") + r.title + QLatin1Char('"'); },
        },
        result);
}

} // namespace qm
