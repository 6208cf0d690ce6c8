#include "presentation/providers/process_app_language.h"

#include <QLocale>
#include <QRegularExpression>

namespace qm {

QString processAppLanguage(const QString& setting) {
    QString code = setting.trimmed();
    if (code.isEmpty() || code == u"system")
        code = QLocale::system().name();
    const qsizetype cut = code.indexOf(QRegularExpression(QStringLiteral("[_-]")));
    return (cut < 0 ? code : code.left(cut)).toLower();
}

} // namespace qm
