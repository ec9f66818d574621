#pragma once

#include "platform/json.h"

#include <QWidget>

#include <vector>

class AppLocalizations;
class QListView;

// The sheet that asks where the selected meetings go: "no folder" first, then every folder, in one list drawn
// from a model however many folders there are. A click closes the sheet with the folder's id (empty for no
// folder).
class FolderPicker final : public QWidget
{
    Q_OBJECT
public:
    FolderPicker(const std::vector<Json>& folders, const AppLocalizations& l10n, QWidget* parent = nullptr);

    QListView* list() const { return list_; }
    QSize sizeHint() const override;

private:
    QListView* list_;
};
