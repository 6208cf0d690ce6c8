#pragma once

#include "presentation/base/view_model.h"

#include <memory>

namespace qm {

class ProcessingQueueNotifier;
class Settings;

// The profile's processing figures: the user's saved items counted by backend processing state, the
// processed share and whether the processing queue works right now. The counts are those of the last
// computation of the settings facts; nothing here asks for a recount.
class LinkProcessingStatsViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made with the profile")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    // "Error loading stats: …" while failed.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(int privateNotProcessed READ privateNotProcessed NOTIFY changed)
    Q_PROPERTY(int processed READ processed NOTIFY changed)
    Q_PROPERTY(int pending READ pending NOTIFY changed)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(bool queueProcessing READ queueProcessing NOTIFY changed)
    Q_PROPERTY(QString queueLabel READ queueLabel NOTIFY changed)
public:
    // The facts are adopted; the queue may be null (no database: always idle).
    LinkProcessingStatsViewModel(Prompter& prompter, PlatformActions& platform, std::unique_ptr<Settings> facts,
                                 ProcessingQueueNotifier* queue, QObject* parent = nullptr);
    ~LinkProcessingStatsViewModel() override;

    bool loading() const;
    bool failed() const;
    QString errorText() const;
    int total() const;
    int privateNotProcessed() const;
    int processed() const;
    int pending() const;
    int failedCount() const;
    QString progressText() const;
    double fraction() const { return total() > 0 ? std::clamp(double(processed()) / total(), 0.0, 1.0) : 0.0; }
    bool queueProcessing() const;
    QString queueLabel() const;

    Settings& facts() const { return *m_facts; }

Q_SIGNALS:
    void changed();

private:
    std::unique_ptr<Settings> m_facts;
    ProcessingQueueNotifier* m_queue;
};

} // namespace qm
