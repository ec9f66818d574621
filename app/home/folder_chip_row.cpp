#include "app/home/folder_chip_row.h"

#include "app/backend/meeting_record.h"
#include "app/home/home_row_delegate.h"
#include "app/home/home_screen_state.h"
#include "app/home/home_sheets.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/icons.h"
#include "platform/async.h"
#include "toolkit/chip.h"

#include <QHBoxLayout>

namespace mr = meeting_record;

namespace folder_chips {

std::vector<Entry> entries(const std::vector<Json>& folders, const home_list::Filters& filters,
                           const AppLocalizations& l10n)
{
    std::vector<Entry> all;
    all.reserve(folders.size() + 3);
    all.push_back({QStringLiteral("chipAll"), l10n.chipAll(), !filters.any()});
    all.push_back({QStringLiteral("chipStarred"), l10n.chipStarred(), filters.starredOnly});
    all.push_back({QStringLiteral("chipShared"), l10n.chipSharedWithMe(), filters.sharedOnly});
    for (const Json& folder : folders) {
        const QString id = mr::text(folder, "id");
        all.push_back({QStringLiteral("folder:") + id, mr::text(folder, "name"), filters.folder == id});
    }
    return all;
}

} // namespace folder_chips

namespace {

constexpr int kSpacing = 8;

// The space before the first chip and after the last, as the cards below it.
int endMargin()
{
    return HomeRowDelegate::cardMargins().left();
}

} // namespace

// ---- FolderChipModel ----

int FolderChipModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant FolderChipModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(entries_.size()))
        return {};
    const folder_chips::Entry& entry = entries_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.text;
    case KeyRole:
        return entry.key;
    case CheckedRole:
        return entry.checked;
    case Qt::DecorationRole:
        if (entry.key == QLatin1String("chipStarred"))
            return icons::icon(icons::Icon::Star);
        if (entry.key == QLatin1String("chipShared"))
            return icons::icon(icons::Icon::Shared);
        return {};
    default:
        return {};
    }
}

void FolderChipModel::setEntries(std::vector<folder_chips::Entry> entries)
{
    const bool sameChips = entries.size() == entries_.size() &&
                           std::equal(entries.begin(), entries.end(), entries_.begin(), [](const auto& a, const auto& b) {
                               return a.key == b.key && a.text == b.text;
                           });
    if (!sameChips) {
        beginResetModel();
        entries_ = std::move(entries);
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].checked == entries_[i].checked)
            continue;
        entries_[i].checked = entries[i].checked;
        const QModelIndex at = index(int(i), 0);
        emit dataChanged(at, at, {CheckedRole});
    }
}

QModelIndex FolderChipModel::indexOf(const QString& key) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].key == key)
            return index(int(i), 0);
    }
    return {};
}

// ---- FolderChipRow ----

FolderChipRow::FolderChipRow(HomeScreenState* state, QWidget* parent) : QWidget(parent), state_(state)
{
    setFixedHeight(48);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    model_ = new FolderChipModel(this);
    strip_ = new toolkit::ChipStrip(this);
    strip_->setEndMargin(endMargin());
    strip_->setChipGap(kSpacing);
    strip_->setModel(model_);
    outer->addWidget(strip_, 1);
    // Outside the scrolling strip: however many folders there are, a new one can always be made.
    newFolder_ = new toolkit::Chip(state_->l10n()->chipNewFolder(), this);
    newFolder_->setObjectName(QStringLiteral("chipNew"));
    newFolder_->setIcon(icons::icon(icons::Icon::Add));
    outer->addSpacing(kSpacing);
    outer->addWidget(newFolder_);
    outer->addSpacing(endMargin());
    connect(newFolder_, &QAbstractButton::clicked, this, [this] { detach(home_sheets::newFolder(state_, this)); });
    connect(strip_, &toolkit::ChipStrip::chosen, this,
            [this](const QModelIndex& chip) { choose(chip.data(FolderChipModel::KeyRole).toString()); });
    connect(strip_, &toolkit::ChipStrip::menuAsked, this, [this](const QModelIndex& chip) {
        const QString key = chip.data(FolderChipModel::KeyRole).toString();
        if (!key.startsWith(QLatin1String("folder:")))
            return;
        const QString id = key.mid(7);
        for (const Json& folder : state_->folders) {
            if (mr::text(folder, "id") == id) {
                detach(home_sheets::folderMenu(state_, this, folder));
                return;
            }
        }
    });
}

void FolderChipRow::choose(const QString& key)
{
    if (key == QLatin1String("chipAll"))
        state_->showAll();
    else if (key == QLatin1String("chipStarred"))
        state_->setStarredOnly(!state_->starredOnly);
    else if (key == QLatin1String("chipShared"))
        state_->setSharedOnly(!state_->sharedOnly);
    else if (key.startsWith(QLatin1String("folder:")))
        state_->setFolderFilter(key.mid(7));
}

void FolderChipRow::sync()
{
    std::vector<folder_chips::Entry> entries = folder_chips::entries(state_->folders, state_->filters(), *state_->l10n());
    model_->setEntries(std::move(entries));
}
