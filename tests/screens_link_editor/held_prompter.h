#pragma once

#include "presentation/base/prompter.h"

#include <QCoroSignal>
#include <QObject>
#include <QStringList>

namespace qmtest {

// A prompter whose confirmations wait until the test answers them (the consent dialog left open), and which
// records every notice.
class HeldPrompter final : public QObject, public qm::Prompter {
    Q_OBJECT
public:
    QCoro::Task<bool> confirm(qm::ConfirmRequest request) override {
        confirms.append(request.title);
        const bool answer = co_await qCoro(this, &HeldPrompter::answered);
        co_return answer;
    }
    void showSnackBar(qm::SnackBarMessage message) override { snackBars.append(message.text); }
    void showContextMenu(QList<qm::AdaptiveMenuItem>, QPointF) override {}
    QCoro::Task<std::optional<int>> chooseInSheet(qm::SheetRequest) override {
        co_return std::nullopt;
    }
    void answer(bool accepted) { Q_EMIT answered(accepted); }

    QStringList confirms;
    QStringList snackBars;

Q_SIGNALS:
    void answered(bool accepted);
};

} // namespace qmtest
