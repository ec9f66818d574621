#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QListView>
#include <QStyledItemDelegate>
#include <QVariant>

#include <optional>
#include <vector>

// One row of the lists on a person's page, a team's page and a shared meeting's transcript: the rows come from
// the backend and can be many, so they are painted from a model, never built as a widget each.
struct PageRow
{
    enum class Kind
    {
        Heading, // a section's title, given in its language's capitals (l10n::capitals), in the accent colour
        Group,   // a group's title (whose tasks follow), bold; in the accent colour when `accent`
        Note,    // a quiet line standing in for an empty section
        Error,   // the failure of the last load, in the error colour
        Item,    // an icon, a title and a line under it (wrapped); opens something
        Member,  // a letter in a tinted circle and the name, with a tag at the trailing end; opens nothing
        Segment, // a speaker's name in the accent colour over the words said (wrapped); set off when `accent`
        Paragraph, // a text of its own, larger (a summary)
        Bullet,    // a point of a list: a dot and its text (wrapped)
    };
    explicit PageRow(Kind kind, QString title = {}, QString subtitle = {}, QIcon icon = {}, QString name = {})
        : kind(kind), title(std::move(title)), subtitle(std::move(subtitle)), icon{std::move(icon)}, name(std::move(name))
    {
    }

    Kind kind;
    QString title, subtitle;
    QIcon icon;
    // What tests and automation call this kind of row ("openTask", "meeting", "teamTask", ...).
    QString name;
    // What the row stands for (a meeting's id, a task's place in its list).
    QVariant value;
    bool accent = false;
    // A tag at the trailing end (the owner's badge); none when empty.
    QString badge;
    // A "more" button at the trailing end that opens the row's menu.
    bool more = false;
};

// The rows a page shows, with what the delegate paints as roles, and each row's text to copy. Only items open
// something and are reached with the keyboard's own moves: the other rows are read, and chosen only to be copied.
class PageRowsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        KindRole = Qt::UserRole + 0x300, // int, PageRow::Kind
        SubtitleRole,                    // QString
        NameRole,                        // QString
        ValueRole,                       // QVariant
        AccentRole,                      // bool
        BadgeRole,                       // QString
        MoreRole,                        // bool
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<PageRow> rows);
    const std::vector<PageRow>& rows() const { return rows_; }
    const PageRow* rowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<PageRow> rows_;
};

// Paints a row of a PageRowsModel as its kind asks; hover and keyboard focus lay a light wash over an item.
// Heights depend on the width and the texts and are kept until either changes.
class PageRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the "more" button of an item is, in the row's coordinates (mirrored right to left); empty without.
    QRect moreRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Where the tag of a member is; empty without.
    QRect badgeRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void forgetHeights() const { heights_.clear(); }

private:
    int height(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    mutable QHash<int, int> heights_;
    mutable int heightsWidth_ = -1;
};

// A list of page rows: a click or Enter on an item activates it; a click on its "more" button, a right click,
// or the menu key asks for its menu. A click also chooses the row for Ctrl+C (toolkit/row_copy.h).
class PageRowList final : public QListView
{
    Q_OBJECT
public:
    explicit PageRowList(QWidget* parent = nullptr);

    PageRowsModel* rows() const { return model_; }
    PageRowDelegate* delegate() const { return delegate_; }
    void setRows(std::vector<PageRow> rows);
    // Where the "more" button of the row is on the viewport; empty without.
    QRect moreRect(int row) const;
    QRect badgeRect(int row) const;
    // Puts the row at the top of what shows, every row above it measured first.
    void showAtTop(int row);

signals:
    void rowActivated(int row);
    // `under` is what the menu opens under, on the screen: the "more" button, or the point clicked.
    void menuRequested(int row, const QRect& under);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStyleOptionViewItem optionFor(const QModelIndex& index) const;
    bool opens(const QModelIndex& index) const;

    PageRowsModel* model_;
    PageRowDelegate* delegate_;
    // The row the left button went down on; a release over a row that shows the same is its click. A load that puts
    // the rows anew in between (a search as the user types, a reload) may have put another row at its place.
    std::optional<PageRow> pressed_;
};
