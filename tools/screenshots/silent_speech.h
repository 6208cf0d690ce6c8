#pragma once

// The screenshots are silent: a voice and a player that do nothing, so a read-aloud bar looks as it does
// while it reads.

#include "presentation/view_models/link_detail/speech_output.h"

namespace qmshots {

class SilentVoice final : public qm::ReaderSpeechEngine {
public:
    void speak(const QString&) override {}
    void stop() override {}
    bool pause() override { return true; }
    void setLanguage(const QString&) override {}
    void setRate(double) override {}
};

class SilentPlayer final : public qm::SpeechAudioPlayer {
public:
    void setFile(const QString&) override {}
    void setSpeed(double) override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
};

} // namespace qmshots
