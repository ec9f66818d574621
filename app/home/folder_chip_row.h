#pragma once

#include "app/home/home_list.h"
#include "platform/json.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

#include <vector>

class AppLocalizations;
class HomeScreenState;

namespace toolkit {
class Chip;
}

// The chips that scroll above the list: all, starred, shared with me, then one per folder in the folders' order.
namespace folder_chips {

struct Entry
{
    // "chipAll", "chipStarred", "chipShared", or "folder:" and the folder's id.
    QString key;
    QString text;
    bool checked = false;

    bool operator==(const Entry&) const = default;
};
// "All" is selected while no filter is on; a folder's chip while the list shows that folder.
std::vector<Entry> entries(const std::vector<Json>& folders, const home_list::Filters& filters,
                           const AppLocalizations& l10n);

} // namespace folder_chips

// The chips as rows of a model, painted by a delegate: however many folders there are, the strip is one widget.
class FolderChipModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        KeyRole = Qt::UserRole + 1,
        CheckedRole,
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Shows these chips: the rows are replaced when other chips show, else only their selection changes.
    void setEntries(std::vector<folder_chips::Entry> entries);
    // The row of the chip with this key, or an invalid index.
    QModelIndex indexOf(const QString& key) const;

private:
    std::vector<folder_chips::Entry> entries_;
};

// The strip the chips scroll in: clicks, Space and Enter choose a chip; a long press (or right click) on a
// folder's chip asks for its menu; the wheel scrolls sideways.
class FolderChipStrip final : public QListView
{
    Q_OBJECT
public:
    explicit FolderChipStrip(QWidget* parent = nullptr);
    // The row under the mouse button, while it is held.
    int pressedRow() const { return pressedRow_; }
    // Measures the chips again (a chip's width follows its selection).
    void relayout() { scheduleDelayedItemsLayout(); }

signals:
    void chosen(const QString& key);
    void menuAsked(const QString& key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int pressedRow_ = -1;
};

// The row of filter chips above the list: the strip, with a fade at each end where more chips lie beyond it,
// and the new-folder chip, which stays at the row's end.
class FolderChipRow final : public QWidget
{
    Q_OBJECT
public:
    FolderChipRow(HomeScreenState* state, QWidget* parent = nullptr);
    // Shows the chips of the folders and filters as they are now.
    void sync();
    FolderChipStrip* strip() const { return strip_; }
    FolderChipModel* model() const { return model_; }
    toolkit::Chip* newFolderChip() const { return newFolder_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Fades the ends of the strip where more chips lie beyond them: the row tells that it scrolls.
    void placeFades();
    void choose(const QString& key);

    HomeScreenState* state_;
    FolderChipModel* model_;
    FolderChipStrip* strip_;
    QWidget* leftFade_ = nullptr;
    QWidget* rightFade_ = nullptr;
    toolkit::Chip* newFolder_ = nullptr;
};
