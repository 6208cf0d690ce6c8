#pragma once

#include "core/storage/preference_store.h"
#include "presentation/view_models/link_detail/speech_output.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

namespace qmtest {

// A device voice, a player and a preference store that record what they are asked to do.
class FakeEngine final : public qm::ReaderSpeechEngine {
public:
    QStringList spoken;
    QStringList languages;
    QList<double> rates;
    int stops = 0;
    bool canPause = true;
    void speak(const QString& text) override { spoken << text; }
    void stop() override { ++stops; }
    // False tells the reader that this voice cannot pause, so it has to stop instead.
    bool pause() override { return canPause; }
    void setLanguage(const QString& tag) override { languages << tag; }
    void setRate(double rate) override { rates << rate; }
    void finishUtterance() { Q_EMIT utteranceFinished(); }
};

class FakePlayer final : public qm::SpeechAudioPlayer {
public:
    QStringList files;
    QList<double> speeds;
    int plays = 0;
    int pauses = 0;
    int stops = 0;
    void setFile(const QString& path) override { files << path; }
    void setSpeed(double speed) override { speeds << speed; }
    void play() override { ++plays; }
    void pause() override { ++pauses; }
    void stop() override { ++stops; }
    void complete() { Q_EMIT completed(); }
    // The file given cannot be decoded.
    void refuse() { Q_EMIT failed(QStringLiteral("cannot decode")); }
};

class MemoryPreferences final : public qm::PreferenceStore {
public:
    // Values are converted on reading, so a number stored as text can be read as a number. Text
    // that is no number reads as 0 through getInt(), while a missing key gives no value at all.
    QHash<QString, QVariant> values;
    std::optional<QString> getString(const QString& k) const override {
        return values.contains(k) ? std::optional<QString>(values.value(k).toString()) : std::nullopt;
    }
    std::optional<int> getInt(const QString& k) const override {
        return values.contains(k) ? std::optional<int>(values.value(k).toInt()) : std::nullopt;
    }
    std::optional<bool> getBool(const QString& k) const override {
        return values.contains(k) ? std::optional<bool>(values.value(k).toBool()) : std::nullopt;
    }
    std::optional<QStringList> getStringList(const QString& k) const override {
        return values.contains(k) ? std::optional<QStringList>(values.value(k).toStringList()) : std::nullopt;
    }
    bool containsKey(const QString& k) const override { return values.contains(k); }
    void setString(const QString& k, const QString& v) override { values[k] = v; }
    void setInt(const QString& k, int v) override { values[k] = v; }
    void setBool(const QString& k, bool v) override { values[k] = v; }
    void setStringList(const QString& k, const QStringList& v) override { values[k] = v; }
    void remove(const QString& k) override { values.remove(k); }
    void sync() override {}
};

} // namespace qmtest
