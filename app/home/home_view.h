#pragma once

#include "app/home/folder_chip_row.h"
#include "app/home/home_list_model.h"
#include "app/home/home_list_view.h"
#include "app/home/home_row_delegate.h"
#include "app/home/sign_in_nudge_card.h"
#include "app/home/tip_card.h"
#include "platform/json.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

class AppLocalizations;
class DesktopBanner;
class HomeScreenState;
class ImportButton;
class QAbstractScrollArea;
class QLabel;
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

// The home screen's widgets: the app bar in its two modes, the banner, the list area and the buttons that
// float over its end. Everything is drawn from the state's fields by refresh().
class HomeView final : public QWidget
{
    Q_OBJECT
public:
    HomeView(HomeScreenState* state, QWidget* page);

    // Redraws from the state's fields.
    void refresh();
    // Redraws one meeting's row and the app bar (a change of selection).
    void refreshRow(const QString& meetingId);

    // What tests click and look at. The error and empty pages (and the error's label) are made the first
    // time they are shown, and are null until then.
    HomeListView* list() const { return list_; }
    HomeListModel* model() const { return model_; }
    HomeRowDelegate* delegate() const { return delegate_; }
    QStackedWidget* body() const { return body_; }
    QWidget* errorView() const { return errorView_; }
    QWidget* progressView() const { return progressView_; }
    QWidget* emptyView() const { return emptyView_; }
    QLabel* errorLabel() const { return errorLabel_; }
    // A pull (or F5) has asked for a load that has not finished.
    bool refreshing() const { return refreshing_; }
    QToolButton* searchButton() const { return search_; }
    QToolButton* tasksButton() const { return tasks_; }
    QToolButton* moreButton() const { return more_; }
    QMenu* moreMenu() const { return menu_; }
    QToolButton* exportButton() const { return export_; }
    QToolButton* moveButton() const { return move_; }
    QToolButton* deleteButton() const { return delete_; }
    toolkit::ProgressRing* exportRing() const { return exportRing_; }
    QLabel* selectionTitle() const { return selectionTitle_; }
    QWidget* bottomBar() const { return bottom_; }
    TipCard* tipCard() const { return tipCard_; }
    SignInNudgeCard* nudgeCard() const { return nudgeCard_; }
    FolderChipRow* chipRow() const { return chips_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildAppBar(QWidget* page);
    QWidget* errorPage();
    QWidget* emptyPage();
    void pullToRefreshOn(QAbstractScrollArea* area);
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
    // The theme the page's widgets took their colours from when they were made: its seed and whether it is dark.
    QRgb madeInSeed_ = 0;
    bool madeInDark_ = false;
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
    // The meeting the keyboard's current row is on, or empty; kept while the rows are put anew (puttingRows_).
    QString currentMeeting_;
    bool puttingRows_ = false;
};
