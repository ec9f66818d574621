#include "app/home/folder_picker.h"

#include "app/backend/meeting_record.h"
#include "app/common/icons.h"
#include "toolkit/layers.h"
#include "toolkit/sheet_row_delegate.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The rows the sheet shows at once; more scroll.
constexpr int kShownRows = 8;

} // namespace

FolderPicker::FolderPicker(const std::vector<Json>& folders, const AppLocalizations& l10n, QWidget* parent)
    : QWidget(parent), list_(new QListView(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, toolkit::Theme::current().metrics().gapS);
    column->setSpacing(0);
    column->addWidget(list_);
    list_->setObjectName(QStringLiteral("folders"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setItemDelegate(new toolkit::SheetRowDelegate(list_));
    list_->viewport()->setAutoFillBackground(false);
    list_->setCursor(Qt::PointingHandCursor);

    auto* model = new QStandardItemModel(list_);
    auto* none = new QStandardItem(icons::icon(icons::Icon::AllMeetings), l10n.noFolderAll());
    none->setData(QString(), Qt::UserRole);
    model->appendRow(none);
    const QIcon folder = icons::icon(icons::Icon::Folder);
    for (const Json& f : folders) {
        auto* item = new QStandardItem(folder, meeting_record::text(f, "name"));
        item->setData(meeting_record::text(f, "id"), Qt::UserRole);
        item->setEditable(false);
        model->appendRow(item);
    }
    none->setEditable(false);
    list_->setModel(model);
    const auto choose = [this](const QModelIndex& index) { toolkit::Layer::closeWith(this, index.data(Qt::UserRole).toString()); };
    connect(list_, &QListView::clicked, this, choose);
    connect(list_, &QListView::activated, this, choose);
}

QSize FolderPicker::sizeHint() const
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const int rows = std::min(list_->model()->rowCount(), kShownRows);
    return {320, rows * m.sheetRowHeight + m.gapS};
}
