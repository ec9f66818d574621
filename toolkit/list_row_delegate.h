#pragma once

#include <QStyledItemDelegate>

namespace toolkit {

// Draws each row of a model/view list as a rounded card: a leading circle with an icon, a bold title over
// a muted subtitle, and a trailing text or icon. Screens feed it through the model's roles and override
// the leading or trailing part where they draw something of their own.
class ListRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum Role
    {
        TitleRole = Qt::DisplayRole,
        LeadingIconRole = Qt::DecorationRole,
        SubtitleRole = Qt::UserRole + 0x100, // QString
        SubtitleLinesRole,                   // int, 1 when absent
        TrailingTextRole,                    // QString
        TrailingIconRole,                    // QIcon
        LeadingTintRole,                     // QColor behind the leading icon; the accent container when absent
        HighlightRole,                       // bool: drawn as selected (a row in a selection)
        SubtitleItalicRole,                  // bool: the subtitle in italics (it stands in for missing data)
    };

    explicit ListRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The parts of a row, in the row's coordinates as the user sees them (mirrored right to left).
    struct Geometry
    {
        QRect card, leading, text, trailing;
    };
    Geometry geometryOf(const QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    virtual void paintLeading(QPainter* painter, const QRect& rect, const QModelIndex& index) const;
    virtual void paintTrailing(QPainter* painter, const QRect& rect, const QModelIndex& index) const;
    virtual int trailingWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

} // namespace toolkit
