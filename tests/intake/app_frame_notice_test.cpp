// The frame's notices quote shared titles, which come from outside: every text element that does not show
// one of the catalogue's own texts shows plain text, never rich text that could load remote images.

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The body of every element of `type` ("Label {", "Text {") in the QML text, with its nested braces.
QStringList elementBodies(const QString& qml, const QString& type) {
    QStringList bodies;
    const QRegularExpression start(QStringLiteral("\\b") + type + QStringLiteral("\\s*\\{"));
    for (auto it = start.globalMatch(qml); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        int depth = 0;
        for (qsizetype i = match.capturedEnd() - 1; i < qml.size(); ++i) {
            if (qml.at(i) == u'{')
                ++depth;
            else if (qml.at(i) == u'}' && --depth == 0) {
                bodies << qml.mid(match.capturedEnd(), i - match.capturedEnd());
                break;
            }
        }
    }
    return bodies;
}

TEST(AppFrameNotices, TextsOfOutsideOriginArePlainText) {
    QFile file(QStringLiteral(":/qt/qml/Quillmere/app/AppFrame.qml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString qml = QString::fromUtf8(file.readAll());
    const QRegularExpression textBinding(QStringLiteral("^\\s*text:\\s*(.+)$"),
                                         QRegularExpression::MultilineOption);
    int checked = 0;
    for (const QString& type : {QStringLiteral("Label"), QStringLiteral("Text")}) {
        for (const QString& body : elementBodies(qml, type)) {
            const QRegularExpressionMatch text = textBinding.match(body);
            if (!text.hasMatch())
                continue;
            const QString binding = text.captured(1).trimmed();
            // The catalogue's texts and literals are the application's own.
            if (binding.startsWith(QStringLiteral("L10n.catalog.")) || binding.startsWith(u'"'))
                continue;
            ++checked;
            EXPECT_TRUE(body.contains(QStringLiteral("textFormat: Text.PlainText"))) << binding.toStdString();
        }
    }
    EXPECT_GE(checked, 1) << "the notice text is found";
}

} // namespace
