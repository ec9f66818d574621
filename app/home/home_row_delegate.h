#pragma once

#include <QMargins>
#include <QStyledItemDelegate>

#include <utility>

class QListView;

// Draws the rows that are not widgets: meetings, local meetings, the filter note and the end space. It paints
// only what the model's roles say (HomeListModel::Role), so what users see is what the model answers.
class HomeRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // What a click at a point of a row hits.
    enum class Part
    {
        Row,
        Suggestion,        // the "File in …?" chip under a row
        DismissSuggestion, // its close button
    };

    explicit HomeRowDelegate(QListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    Part hit(const QRect& rowRect, const QModelIndex& index, const QPoint& point) const;
    // The rectangles of the suggestion chip and its close button in a row of this rectangle.
    std::pair<QRect, QRect> suggestionRects(const QRect& rowRect, const QModelIndex& index) const;
    // The suggestion as its chip shows it in a row of this rectangle: whole, or cut with an ellipsis when the row
    // has no room for it.
    QString suggestionShown(const QRect& rowRect, const QModelIndex& index) const;
    // The margins of the card a row is drawn in; the draft rows, which are widgets, take the same.
    static QMargins cardMargins();
    // Advances the spinners of processing rows.
    void tick() { ++frame_; }

private:
    QFont suggestionFont() const;
    void paintMeeting(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintLocal(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintSpinner(QPainter* painter, const QRect& rect, const QColor& color) const;

    QListView* view_;
    int frame_ = 0;
};
