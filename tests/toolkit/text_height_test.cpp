#include "toolkit/text_height.h"

#include <QTextCursor>
#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// The height a fresh copy of the document gives at the width: what the measure must always agree with.
qreal copyHeight(const QTextDocument& source, qreal width)
{
    const std::unique_ptr<QTextDocument> copy(source.clone());
    copy->setTextWidth(width);
    return copy->size().height();
}

void expectSameHeights(QTextDocument& source, toolkit::TextHeight& measure, const char* step)
{
    for (const qreal width : {40.0, 90.0, 300.0})
        ASSERT_EQ(measure.at(width), copyHeight(source, width)) << step << " at " << width;
}

TEST(TextHeight, followsEveryKindOfEditWithoutFallingBehind)
{
    QTextDocument source;
    source.setPlainText(QStringLiteral("Budget for the next quarter looks tight"));
    toolkit::TextHeight measure(&source);
    expectSameHeights(source, measure, "start");

    QTextCursor cursor(&source);
    const struct {
        const char* step;
        std::function<void()> edit;
    } edits[] = {
        {"type at the end", [&] { cursor.movePosition(QTextCursor::End); for (const char* w : {" so", " hiring", " waits"}) cursor.insertText(QString::fromLatin1(w)); }},
        {"a new paragraph", [&] { cursor.insertBlock(); cursor.insertText(QStringLiteral("Second thought on the same point")); }},
        {"a line break inside one", [&] { cursor.insertText(QString(QChar::LineSeparator) + QStringLiteral("and more")); }},
        {"backspace across paragraphs", [&] { cursor.movePosition(QTextCursor::StartOfBlock); cursor.deletePreviousChar(); }},
        {"a paste of several paragraphs", [&] { cursor.setPosition(5); cursor.insertText(QStringLiteral("one\ntwo\n\nthree words here\n")); }},
        {"a selection replaced", [&] { cursor.setPosition(2); cursor.setPosition(30, QTextCursor::KeepAnchor); cursor.insertText(QStringLiteral("x")); }},
        {"everything deleted", [&] { cursor.select(QTextCursor::Document); cursor.removeSelectedText(); }},
        {"the whole text set", [&] { source.setPlainText(QStringLiteral("A new text\nwith two paragraphs that wrap at narrow widths")); }},
        {"an undo", [&] { source.undo(); }},
    };
    for (const auto& e : edits) {
        e.edit();
        expectSameHeights(source, measure, e.step);
    }

    // Many keys at random places, the way typing and deleting mixes them.
    std::mt19937 rng(3);
    for (int key = 0; key < 400; ++key) {
        cursor.setPosition(int(rng() % unsigned(source.characterCount())));
        switch (rng() % 4) {
        case 0: cursor.deletePreviousChar(); break;
        case 1: cursor.insertBlock(); break;
        default: cursor.insertText(QString(QChar(u'a' + char16_t(rng() % 26)))); break;
        }
        if (key % 20 == 0)
            expectSameHeights(source, measure, "typing");
    }
    expectSameHeights(source, measure, "typing");
}

TEST(TextHeight, aNewDefaultFontIsMeasuredAfterReset)
{
    QTextDocument source;
    source.setPlainText(QStringLiteral("Ship the release after QA signs off, then tell the customers"));
    toolkit::TextHeight measure(&source);
    measure.at(120);
    QFont larger = source.defaultFont();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    source.setDefaultFont(larger);
    measure.reset();
    EXPECT_EQ(measure.at(120), copyHeight(source, 120));
}

} // namespace
