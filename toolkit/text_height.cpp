#include "toolkit/text_height.h"

#include <QTextCursor>

#include <algorithm>

namespace toolkit {

TextHeight::TextHeight(QTextDocument* source, QObject* parent) : QObject(parent), source_(source)
{
    // A document reports its edits only once it has a layout; a shown field's has one already.
    source->documentLayout();
    connect(source, &QTextDocument::contentsChange, this, &TextHeight::follow);
}

qreal TextHeight::at(qreal textWidth)
{
    if (!source_)
        return 0;
    if (!copy_) {
        copy_.reset(source_->clone());
        copy_->setUndoRedoEnabled(false);
    }
    if (copy_->textWidth() != textWidth)
        copy_->setTextWidth(textWidth);
    return copy_->size().height();
}

void TextHeight::reset()
{
    copy_.reset();
}

void TextHeight::follow(int position, int removed, int added)
{
    if (!copy_ || !source_)
        return;
    // The document's last character, its closing paragraph mark, is never edited; a change that reports it
    // (setting the whole text does) touches everything before it.
    const int copyEnd = copy_->characterCount() - 1;
    const int sourceEnd = source_->characterCount() - 1;
    const int from = std::min(position, copyEnd);
    const int removedTo = std::min(position + removed, copyEnd);
    const int addedTo = std::min(position + added, sourceEnd);
    QTextCursor read(source_);
    read.setPosition(std::min(position, sourceEnd));
    read.setPosition(addedTo, QTextCursor::KeepAnchor);
    QTextCursor write(copy_.get());
    write.setPosition(from);
    write.setPosition(removedTo, QTextCursor::KeepAnchor);
    write.insertText(read.selectedText());
    // A change the copy could not follow exactly is made whole again at the next measure.
    if (copy_->characterCount() != source_->characterCount())
        copy_.reset();
}

} // namespace toolkit
