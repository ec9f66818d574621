#pragma once

#include "platform/json.h"

#include <QWidget>

#include <vector>

class HomeScreenState;
class QScrollArea;

namespace toolkit {
class Chip;
}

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
    QScrollArea* scroller() const { return scroller_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fades the ends of the strip where more chips lie beyond them: the row tells that it scrolls.
    void placeFades();

    HomeScreenState* state_;
    QScrollArea* scroller_;
    QWidget* strip_;
    QWidget* leftFade_ = nullptr;
    QWidget* rightFade_ = nullptr;
    toolkit::Chip* newFolder_ = nullptr;
    std::vector<Json> shownFolders_;
    bool built_ = false;
};
