#pragma once

#include "app/home/home_list.h"
#include "platform/json.h"
#include "toolkit/chip_strip.h"

#include <QAbstractListModel>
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

// The chips as rows of a model, painted in one strip: however many folders there are, the strip is one widget.
class FolderChipModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        KeyRole = Qt::UserRole + 1,
        CheckedRole = toolkit::ChipStrip::CheckedRole,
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

// The row of filter chips above the list: the strip (clicks, Space and Enter choose a chip; a long press or right
// click on a folder's chip asks for its menu), and the new-folder chip, which stays at the row's end.
class FolderChipRow final : public QWidget
{
    Q_OBJECT
public:
    FolderChipRow(HomeScreenState* state, QWidget* parent = nullptr);
    // Shows the chips of the folders and filters as they are now.
    void sync();
    toolkit::ChipStrip* strip() const { return strip_; }
    FolderChipModel* model() const { return model_; }
    toolkit::Chip* newFolderChip() const { return newFolder_; }

private:
    void choose(const QString& key);

    HomeScreenState* state_;
    FolderChipModel* model_;
    toolkit::ChipStrip* strip_;
    toolkit::Chip* newFolder_ = nullptr;
};
