#pragma once

#include <QQmlPropertyMap>
#include <QString>
#include <QVariantList>

#include <memory>

namespace qm {

class AppLocalizations;

// What QML reads messages from: every plain message is a read-only property named by its key, and
// `format(key, [arguments])` joins a parameterised one. A new object stands for each loaded locale.
class L10nCatalog : public QQmlPropertyMap {
    Q_OBJECT

public:
    explicit L10nCatalog(std::unique_ptr<AppLocalizations> messages, QObject* parent = nullptr);
    ~L10nCatalog() override;

    const AppLocalizations& messages() const { return *messages_; }

    // The message with its arguments in the English parameter order; an empty text (and a warning) for an
    // unknown key or a wrong number of arguments.
    Q_INVOKABLE QString format(const QString& key, const QVariantList& arguments) const;

protected:
    QVariant updateValue(const QString& key, const QVariant& input) override;

private:
    std::unique_ptr<AppLocalizations> messages_;
};

} // namespace qm
