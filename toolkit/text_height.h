#pragma once

#include <QObject>
#include <QPointer>
#include <QTextDocument>

#include <memory>

namespace toolkit {

// The height a document's text takes at a width other than the one it is shown at, as a field that grows with
// its text needs when its row asks about another width. The text is laid out on a copy that follows the
// document's edits as they happen: a key costs the copy that key and the new layout of its paragraph, never a
// copy of the whole document. Formats are the document's defaults, as in a plain text field.
class TextHeight final : public QObject
{
public:
    explicit TextHeight(QTextDocument* source, QObject* parent = nullptr);

    // The height of the text laid out textWidth wide, margins included, as QTextDocument::size() gives it.
    qreal at(qreal textWidth);

    // Starts the copy again from the document, after a change edits do not carry (its default font).
    void reset();

private:
    void follow(int position, int removed, int added);

    QPointer<QTextDocument> source_;
    std::unique_ptr<QTextDocument> copy_;
};

} // namespace toolkit
