#pragma once

#include <QHash>
#include <QStyledItemDelegate>

// Paints a transcript row: the name in its colour, the start (a play chip when there is audio), the star, the
// text with a line height of 1.4, and the card. Hit areas come from the same layout.
class TranscriptDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    struct Geometry
    {
        QRect card;  // empty without a card
        QRect name;
        QRect time;
        QRect star;  // empty without a star
        QRect text;
        int height = 0;
    };
    Geometry layout(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // For the remote control of end-to-end tests: where the part "name" or "time" of the segment row `index`
    // is on its list (the row's rectangle and direction are the list's own); an empty rectangle otherwise.
    Q_INVOKABLE QRect partRect(const QString& part, const QRect& row, int layoutDirection, const QModelIndex& index) const;

    // Heights depend on the width and the texts: forgotten when either changes.
    void forgetHeights() const { heights_.clear(); }

private:
    int textHeight(const QString& text, const QFont& font, int width) const;

    mutable QHash<qint64, int> heights_;
    mutable int heightsWidth_ = -1;
};
