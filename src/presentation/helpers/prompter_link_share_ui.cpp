/*
 * Turns share modes into catalogue labels, shows them as rows of a sheet and maps the chosen row
 * back to its mode. The prompter is held by reference and must outlive this object and a pending
 * choice.
 */
#include "presentation/helpers/prompter_link_share_ui.h"

#include "l10n/l10n.h"
#include "presentation/base/prompter.h"

namespace qm {

PrompterLinkShareUi::PrompterLinkShareUi(Prompter& prompter, QObject* parent)
    : LinkShareUi(parent), m_prompter(prompter) {}

QString PrompterLinkShareUi::labelFor(LinkShareOutboundMode mode) {
    // This starting value also covers a mode that matches no case, since the switch has no
    // default.
    const char* key = "linkShareModeLinkTitle";
    switch (mode) {
    case LinkShareOutboundMode::linkWithTitle:
        key = "linkShareModeLinkTitle";
        break;
    case LinkShareOutboundMode::shareLocalImageWithCaption:
    case LinkShareOutboundMode::shareLocalDocumentFile:
        key = "linkShareModeDocument";
        break;
    case LinkShareOutboundMode::exportMarkdown:
        key = "linkShareModeMarkdown";
        break;
    case LinkShareOutboundMode::exportHtml:
        key = "linkShareModeHtml";
        break;
    case LinkShareOutboundMode::downloadLocalFile:
        key = "linkShareModeDownloadFile";
        break;
    }
    return L10n::instance().text(QString::fromLatin1(key));
}

QCoro::Task<std::optional<LinkShareOutboundMode>>
PrompterLinkShareUi::chooseShareMode(QList<LinkShareOutboundMode> modes) {
    QList<SheetChoice> choices;
    // Rows are added in the order of the modes, so a row index is also an index into that list.
    // Each lambda copies its mode and looks the label up when called.
    for (LinkShareOutboundMode mode : modes)
        choices.append(wordedChoice([mode] { return labelFor(mode); }));
    SheetRequest sheet = wordedSheet(
        [] { return L10n::instance().text(QStringLiteral("linkShareSheetTitle")); }, std::move(choices));
    const std::optional<int> chosen = co_await m_prompter.chooseInSheet(std::move(sheet));
    // No choice and an index outside the list both end as no mode: with three modes, only 0 to 2
    // reach the lookup below.
    if (!chosen || *chosen < 0 || *chosen >= modes.size())
        co_return std::nullopt;
    co_return modes[*chosen];
}

void PrompterLinkShareUi::showShareFailed() {
    m_prompter.showSnackBar(wordedNotice([] { return CatalogMessages().linkShareFailed(); }));
}

} // namespace qm
