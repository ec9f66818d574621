#pragma once

#include <QWidget>

class DraftTile;

// A draft's row drawn as a card like the meeting rows around it.
class DraftCard final : public QWidget
{
public:
    explicit DraftCard(DraftTile* tile, QWidget* parent = nullptr);
    DraftTile* tile() const { return tile_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DraftTile* tile_;
};
