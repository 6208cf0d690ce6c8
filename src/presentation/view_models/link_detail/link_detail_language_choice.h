#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace qm {

// The content-language picker of a link: the unknown language, the ten interface languages, and the link's
// own language appended when it is none of them. Traditional Chinese is kept apart from Simplified Chinese,
// and a three-letter code (Filipino "fil") stays whole instead of becoming another two-letter language.
class LinkDetailLanguageChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The link's content language as stored (may be empty).
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    // Each {"code", "label"}; "" is the unknown language.
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
public:
    explicit LinkDetailLanguageChoice(QObject* parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString& code);
    QVariantList options() const;
    int currentIndex() const;

    // The option's code ("" for unknown), or null when choosing it changes nothing.
    Q_INVOKABLE QVariant choose(int index) const;

    // The field's value for a stored code: "", a primary language ("pt" for "pt-BR"), "zh-hant" for
    // Traditional Chinese, or a three-letter code as it is.
    static QString currentValue(const QString& stored);
    static QStringList optionCodes(const QString& stored);
    static QString labelFor(const QString& code);

Q_SIGNALS:
    void changed();

private:
    QString m_code;
};

} // namespace qm
