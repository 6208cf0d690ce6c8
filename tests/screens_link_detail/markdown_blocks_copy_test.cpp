// A copy asked for while the pieces of a text are being laid out again at a new width: some pieces have the new
// layout then and some still the old, and at a cut the line one piece hands to the next differs between them.
// The copy is of the words selected, whatever the pieces are laid out at and whenever it was asked for.
#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "support/wait_for.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

// One long paragraph of numbered words: cut into pieces that go on with it, each handing its last line on.
QString numberedWords(int count) {
    QStringList words;
    for (int n = 1; n <= count; ++n)
        words.append(QStringLiteral("word%1").arg(n));
    return words.join(QLatin1Char(' ')) + QLatin1Char('\n');
}

// The numbers of a run of numbered words, or none when the text is anything else (a word twice, one missing).
std::optional<std::pair<int, int>> wordRun(const QString& text) {
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    static const QRegularExpression word(QStringLiteral("^word(\\d+)$"));
    int first = 0;
    int previous = 0;
    for (const QString& w : words) {
        const QRegularExpressionMatch match = word.match(w);
        if (!match.hasMatch())
            return std::nullopt;
        const int n = match.captured(1).toInt();
        if (previous != 0 && n != previous + 1)
            return std::nullopt;
        if (first == 0)
            first = n;
        previous = n;
    }
    if (first == 0)
        return std::nullopt;
    return std::pair{first, previous};
}

class MarkdownBlocksCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setText(numberedWords(1500), true);
        model.setLayoutWidth(kWidth);
        ASSERT_TRUE(waitFor([&] { return model.count() >= 3 && model.isComplete(); }, 60000));
    }

    // Where a word begins in a piece's text as laid out now (the `nth` one counted from the start).
    int wordStart(int row, int nth) const {
        const QString text = model.plainText(row);
        int at = -1;
        for (int i = 0; i <= nth; ++i) {
            at = int(text.indexOf(QStringLiteral("word"), at + 1));
            if (at < 0)
                return -1;
        }
        return at;
    }

    QString copied(QSignalSpy& copies) {
        if (!waitFor([&] { return copies.count() > 0; }, 60000))
            return QStringLiteral("(nothing copied)");
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime ? mime->text() : QString();
    }

    static constexpr qreal kWidth = 652;
    qm::MarkdownBlocksModel model;
};

TEST_F(MarkdownBlocksCopyTest, ACopyAskedForWhileThePiecesAreLaidOutAgainIsTheWordsSelected) {
    // From a word on the first line of the second piece (the line the first piece hands on) to one well into
    // the third piece: a selection over two cuts.
    const int from = wordStart(1, 1);
    const int to = wordStart(2, 30);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    model.startSelection(1, from);
    model.extendSelection(2, to);
    ASSERT_TRUE(model.hasSelection());
    QSignalSpy copies(&model, &qm::MarkdownBlocksModel::copied);
    model.copySelection();
    const QString selected = copied(copies);
    const std::optional<std::pair<int, int>> run = wordRun(selected);
    ASSERT_TRUE(run) << selected.toStdString();
    ASSERT_GT(run->second - run->first, 30);

    struct Case {
        qreal width;
        int first; // the piece laid out first at the new width (the view shows it)
    };
    // Each width differs from the one before, narrower and wider.
    const Case cases[] = {{300, 1}, {kWidth, 2}, {900, 1}, {300, 2}, {900, 0}, {kWidth, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << ", piece " << c.first << " laid out first");
        copies.clear();
        QGuiApplication::clipboard()->clear();
        // Ctrl+C the moment the piece is laid out at the new width, before its neighbours are.
        bool asked = false;
        const QMetaObject::Connection laidOut = QObject::connect(
            &model, &QAbstractItemModel::dataChanged, &model, [&](const QModelIndex& top, const QModelIndex&) {
                if (!asked && top.row() == c.first) {
                    asked = true;
                    model.copySelection();
                }
            });
        model.setLayoutWidth(c.width);
        (void)model.isReady(c.first);
        ASSERT_TRUE(waitFor([&] { return asked && model.isComplete(); }, 60000));
        QObject::disconnect(laidOut);
        EXPECT_EQ(copied(copies), selected);
        EXPECT_EQ(copies.count(), 1);

        // Asked again once all is laid out: the same words.
        copies.clear();
        model.copySelection();
        EXPECT_EQ(copied(copies), selected);
    }
}

} // namespace
} // namespace qmtest
