#pragma once

#include "presentation/helpers/catalog_messages.h"
#include "presentation/helpers/link_share_launcher.h"

namespace qm {

class Prompter;

// The screen side of launchLinkShare over the prompter: the share options as a bottom sheet titled
// "Share as" with one row per mode, and the failure as a snack bar.
class PrompterLinkShareUi final : public LinkShareUi {
    Q_OBJECT
public:
    explicit PrompterLinkShareUi(Prompter& prompter, QObject* parent = nullptr);

    const LinkShareMessages& messages() const override { return m_messages; }
    QCoro::Task<std::optional<LinkShareOutboundMode>> chooseShareMode(QList<LinkShareOutboundMode> modes) override;
    void showShareFailed() override;

    // The row label of a mode, from the catalogue of the current language.
    static QString labelFor(LinkShareOutboundMode mode);

private:
    Prompter& m_prompter;
    CatalogMessages m_messages;
};

} // namespace qm
