#pragma once

#include "platform/json.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

class AppLocalizations;

// One row of a meeting's minutes tab. The rows come from the record and can run to thousands (key points, notes,
// action items): they are painted from a model, never built as a widget each. The page's head and foot (the
// thread link, the participants a plug-in makes, the summary, the buttons) are true widgets set over a row.
struct MinutesRow
{
    enum class Kind
    {
        Widget,      // a widget of the page's own, laid over the row
        Heading,     // a section's title, given in its language's capitals (l10n::capitals), in the accent colour
        Bullet,      // a mark (a dot, or `icon`) and wrapping text; set in by `indent` (a point's details)
        Theme,       // a theme's title among the notes
        Action,      // an action item: a card with an empty check box, the task, `line` under it
        TalkShare,   // who spoke: the name, a bar filled to `fraction`, the figures in `line`
        Fact,        // a fun fact: `icon` and its text; without an icon, muted
        SpeakerFact, // a speaker's talking time: the name, `line` beside it, a bar in `color`
    };
    explicit MinutesRow(Kind kind, QString text = {}, QString line = {}, QIcon mark = {})
        : kind(kind), text(std::move(text)), line(std::move(line)), icon{std::move(mark)}
    {
    }

    Kind kind;
    QString text, line;
    QIcon icon;
    int indent = 0;
    double fraction = 0;
    QColor color;
    QPointer<QWidget> widget;
};

// What tests and automation call a kind of row ("sectionHeading", "bullet", "actionItem", "talkShare", ...).
QString minutesRowName(MinutesRow::Kind kind);

// The rows a minutes tab shows, with what its delegate paints as roles, and each row's text to copy. No row opens
// anything: the page's controls are its widgets.
class MinutesRowsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        KindRole = Qt::UserRole + 0x400, // int, MinutesRow::Kind
        LineRole,                        // QString
        IndentRole,                      // int
        FractionRole,                    // double
        ColorRole,                       // QColor
        NameRole,                        // QString, minutesRowName
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<MinutesRow> rows);
    // Puts `rows` in the place of the `count` rows from `first`.
    void replaceRows(int first, int count, std::vector<MinutesRow> rows);
    const std::vector<MinutesRow>& rows() const { return rows_; }
    const MinutesRow* rowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<MinutesRow> rows_;
};

// Paints a minutes row as the page's type scale and spacing ask: the page's side margins, the wrapped texts at the
// list's width, mirrored right to left. Heights depend on the width and the texts and are kept until either changes;
// a widget's row is as tall as the widget wants at that width. While `provisional` is on, a row not measured yet is
// laid out at a line's height instead of being measured then: a long list is placed at once and measured after.
class MinutesRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's height at the list's width, measured now when not known yet.
    int measure(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    bool measured(const QStyleOptionViewItem& option, int row) const;
    void setProvisional(bool on) { provisional_ = on; }
    void forgetHeights() const
    {
        heights_.clear();
        provisionalHeight_ = -1;
    }
    // Forgets the heights of the rows from `row` on (rows that moved).
    void forgetFrom(int row) const;

private:
    int widthOf(const QStyleOptionViewItem& option) const;
    // The known height of a row at heightsWidth_, or -1.
    int knownHeight(int row) const { return row >= 0 && row < int(heights_.size()) ? heights_[std::size_t(row)] : -1; }
    void keepHeight(int row, int height) const;

    // By row, -1 where not measured: the list asks each row's height at every layout, ten thousand rows at a time.
    mutable std::vector<int> heights_;
    mutable int heightsWidth_ = -1;
    bool provisional_ = false;
    mutable int provisionalHeight_ = -1;
};

// The rows of the minutes' sections from the key takeaways to the follow-ups, from texts taken now: a row painted
// later never reaches into a record that changed.
namespace minutes_rows {

std::vector<MinutesRow> sections(const Json& meeting, const Json& minutes, const AppLocalizations& l10n);
// Who spoke, from the talk ratio: none while it is empty.
std::vector<MinutesRow> whoSpoke(const Json& meeting, const Json& talkRatio, const AppLocalizations& l10n);
// The fun facts of the transcript: none without one.
std::vector<MinutesRow> funFacts(const Json& meeting, const AppLocalizations& l10n);

} // namespace minutes_rows
