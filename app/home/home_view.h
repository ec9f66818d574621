#pragma once

#include "platform/json.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QFrame>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

class AppLocalizations;
class DesktopBanner;
class HomeScreenState;
class ImportButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QMenu;
class QPushButton;
class QToolButton;

namespace toolkit {
class Button;
class EmptyState;
class Chip;
class ElidedLabel;
class ProgressRing;
} // namespace toolkit

// One row of the home list.
struct HomeRow
{
    enum class Kind
    {
        SignInNudge, // the sign-in card
        Tip,         // the tip card
        Chips,       // the folder chips
        Draft,       // a recording not uploaded yet
        Meeting,     // a server meeting, or a meeting kept on this computer (marked "_local")
        FilterNote,  // nothing passes the folder or starred filter
        EndSpace,    // a little room after the last row
    };
    explicit HomeRow(Kind kind, const Json* meeting = nullptr, int threadSize = 1, QString draft = {})
        : kind(kind), meeting(meeting), threadSize(threadSize), draft(std::move(draft))
    {
    }

    Kind kind;
    const Json* meeting;
    int threadSize;
    QString draft;
};

// The rows of the home list. Meeting rows point into the screen's lists, which outlive every set of rows.
class HomeListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        KindRole = Qt::UserRole + 1,
        IdRole,
        StatusLineRole,
        LocalRole,
        DraftRole,
    };

    HomeListModel(HomeScreenState* state, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const HomeRow& row(int index) const { return rows_[std::size_t(index)]; }
    int headerCount() const { return headers_; }
    // Replaces the rows. The rows above the meetings (cards, chips, drafts) are shown by widgets; they stay in
    // place when they are the same, so their widgets survive. Answers whether they were replaced.
    bool setRows(std::vector<HomeRow> rows);

private:
    HomeScreenState* state_;
    std::vector<HomeRow> rows_;
    int headers_ = 0;
};

// Draws the rows that are not widgets: meetings, local meetings, drafts, the filter note and the end space.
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

    HomeRowDelegate(HomeScreenState* state, QListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    Part hit(const QRect& rowRect, const HomeRow& row, const QPoint& point) const;
    // The rectangles of the suggestion chip and its close button in a row of this rectangle.
    std::pair<QRect, QRect> suggestionRects(const QRect& rowRect, const HomeRow& row) const;
    // Advances the spinners of processing rows.
    void tick() { ++frame_; }

private:
    void paintMeeting(QPainter* painter, const QStyleOptionViewItem& option, const HomeRow& row) const;
    void paintLocal(QPainter* painter, const QStyleOptionViewItem& option, const HomeRow& row) const;
    void paintSpinner(QPainter* painter, const QRect& rect, const QColor& color) const;
    std::optional<QString> suggestionName(const HomeRow& row) const;

    HomeScreenState* state_;
    QListView* view_;
    int frame_ = 0;
};

// The list itself: clicks on a row or on a part of it, long presses, pull to refresh.
class HomeListView final : public QListView
{
    Q_OBJECT
public:
    explicit HomeListView(QWidget* parent = nullptr);

    void setRowDelegate(HomeRowDelegate* delegate);
    // The visual rectangle of a row in the viewport.
    QRect rowRect(int row) const;
    // Measures every row again (their heights follow the screen's state).
    void relayout() { scheduleDelayedItemsLayout(); }
    // Room kept free below the rows, where buttons float over the list.
    void setBottomMargin(int pixels) { setViewportMargins(0, 0, 0, pixels); }

signals:
    void rowClicked(int row, HomeRowDelegate::Part part);
    void rowLongPressed(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HomeRowDelegate* delegate_ = nullptr;
    int pressedRow_ = -1;
};

// Turns pulling a scrolled view past its top (the wheel, or dragging down from the top) into a refresh.
class PullToRefresh final : public QObject
{
    Q_OBJECT
public:
    explicit PullToRefresh(QAbstractScrollArea* area);

signals:
    void refreshRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractScrollArea* area_;
    int wheelPull_ = 0;
    int dragFrom_ = -1;
    bool fired_ = false;
};

// The tip card: a tip in its colour, a chevron when it leads somewhere, and a button to the next tip. Swiping it
// sideways also moves to the next tip.
class TipCard final : public QFrame
{
    Q_OBJECT
public:
    TipCard(HomeScreenState* state, QWidget* parent = nullptr);
    void setTip(const Json& tip, qint64 index);
    QString text() const;
    QString cardKey() const { return key_; }
    QToolButton* nextButton() const { return next_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    HomeScreenState* state_;
    QWidget* bulb_;
    toolkit::ElidedLabel* label_;
    QWidget* chevron_;
    QToolButton* next_;
    QColor color_;
    QString route_;
    QString key_;
    QPoint pressedAt_;
    int dragX_ = 0;
    bool pressed_ = false;
};

// The card that asks a user whose account has no sign-in provider to sign in.
class SignInNudgeCard final : public QFrame
{
    Q_OBJECT
public:
    SignInNudgeCard(HomeScreenState* state, QWidget* parent = nullptr);
    QToolButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    HomeScreenState* state_;
    QToolButton* close_;
};

// The chips above the list: all, starred, shared with me, one per folder, and a new folder.
class FolderChipRow final : public QWidget
{
    Q_OBJECT
public:
    FolderChipRow(HomeScreenState* state, QWidget* parent = nullptr);
    // Rebuilds the folder chips when the folders changed and sets every chip's selection.
    void sync();
    toolkit::Chip* chip(const QString& name) const;
    // The chips that scroll, then the new-folder chip, which stays at the right end of the row.
    QList<toolkit::Chip*> chips() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HomeScreenState* state_;
    QScrollArea* scroller_;
    QWidget* strip_;
    toolkit::Chip* newFolder_ = nullptr;
    std::vector<Json> shownFolders_;
    bool built_ = false;
};

// A row of a bottom sheet: an icon, a title and an optional line under it. A click closes the sheet with the
// row's value.
class SheetRow final : public QAbstractButton
{
    Q_OBJECT
public:
    SheetRow(const QIcon& icon, const QString& title, const QString& subtitle, const QVariant& value,
             QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

protected:
    bool event(QEvent* e) override;

private:
    QString subtitle_;
    QVariant value_;
    bool hovered_ = false;
};

// The dialog that asks a folder's name; closes with the text, or without a result when cancelled.
class FolderNameForm final : public QWidget
{
    Q_OBJECT
public:
    FolderNameForm(const QString& title, const QString& initial, const AppLocalizations& l10n,
                   QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* field_;
};

// The question in which language the minutes should be written; closes with the chosen language.
class LanguageQuestion final : public QWidget
{
    Q_OBJECT
public:
    LanguageQuestion(const QString& current, const QStringList& options, const AppLocalizations& l10n,
                     QWidget* parent = nullptr);
};

// The home screen's widgets: the app bar in its two modes, the banner, the list area and the buttons that
// float over its end. Everything is drawn from the state's fields by refresh().
class HomeView final : public QWidget
{
    Q_OBJECT
public:
    HomeView(HomeScreenState* state, QWidget* page);

    // Redraws from the state's fields.
    void refresh();

    // What tests click and look at.
    HomeListView* list() const { return list_; }
    HomeListModel* model() const { return model_; }
    HomeRowDelegate* delegate() const { return delegate_; }
    QStackedWidget* body() const { return body_; }
    QWidget* errorView() const { return errorView_; }
    QWidget* progressView() const { return progressView_; }
    QWidget* emptyView() const { return emptyView_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QToolButton* searchButton() const { return search_; }
    QToolButton* askButton() const { return ask_; }
    QToolButton* tasksButton() const { return tasks_; }
    QToolButton* moreButton() const { return more_; }
    QMenu* moreMenu() const { return menu_; }
    QToolButton* cancelSelectionButton() const { return cancelSelection_; }
    QToolButton* exportButton() const { return export_; }
    QToolButton* moveButton() const { return move_; }
    QToolButton* deleteButton() const { return delete_; }
    toolkit::ProgressRing* exportRing() const { return exportRing_; }
    QLabel* selectionTitle() const { return selectionTitle_; }
    ImportButton* importButton() const { return importButton_; }
    QPushButton* recordButton() const { return record_; }
    QToolButton* selfButton() const { return self_; }
    QWidget* bottomBar() const { return bottom_; }
    TipCard* tipCard() const { return tipCard_; }
    SignInNudgeCard* nudgeCard() const { return nudgeCard_; }
    FolderChipRow* chipRow() const { return chips_; }
    toolkit::ProgressRing* refreshRing() const { return refreshRing_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildAppBar(QWidget* page);
    void refreshAppBar();
    void refreshRows();
    void placeOverlays();
    void refresh(bool rows);
    void rowClicked(int row, HomeRowDelegate::Part part);
    void rowLongPressed(int row);
    void pullToRefresh();
    void animateSpinners();

    HomeScreenState* state_;
    QWidget* page_;
    // App bar.
    QWidget* titleBox_ = nullptr;
    QWidget* logo_ = nullptr;
    QLabel* selectionTitle_ = nullptr;
    QToolButton* cancelSelection_ = nullptr;
    QToolButton* search_ = nullptr;
    QToolButton* ask_ = nullptr;
    QToolButton* tasks_ = nullptr;
    QToolButton* more_ = nullptr;
    QMenu* menu_ = nullptr;
    QToolButton* export_ = nullptr;
    toolkit::ProgressRing* exportRing_ = nullptr;
    QToolButton* move_ = nullptr;
    QToolButton* delete_ = nullptr;
    // Body.
    DesktopBanner* banner_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QWidget* progressView_ = nullptr;
    QWidget* emptyView_ = nullptr;
    toolkit::EmptyState* emptyState_ = nullptr;
    bool restyled_ = false;
    HomeListView* list_ = nullptr;
    HomeListModel* model_ = nullptr;
    HomeRowDelegate* delegate_ = nullptr;
    toolkit::ProgressRing* refreshRing_ = nullptr;
    bool refreshing_ = false;
    // Cards and chips shown in the list's header rows.
    QPointer<TipCard> tipCard_;
    QPointer<SignInNudgeCard> nudgeCard_;
    QPointer<FolderChipRow> chips_;
    // Buttons over the end of the list.
    QWidget* bottom_ = nullptr;
    ImportButton* importButton_ = nullptr;
    QPushButton* record_ = nullptr;
    QToolButton* self_ = nullptr;
    QTimer spinner_;
};
