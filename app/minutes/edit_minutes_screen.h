#pragma once

#include "platform/json.h"
#include "toolkit/navigator.h"

#include <QCoroTask>
#include <QHash>
#include <QList>

#include <memory>
#include <vector>

class AppLocalizations;
class EditMinutesScreenState;
class QScrollArea;
class QToolButton;
namespace toolkit {
class ProgressRing;
}
namespace edit_minutes_rows {
class Column;
class Row;
class TextRow;
class ActionRow;
} // namespace edit_minutes_rows

// The minutes editor: the summary, the key points, the decisions and the action items with their owners and due
// dates, saved together. Leaves with the saved minutes (their JSON text); back leaves without saving.
//
// Minutes can hold thousands of key points, so the list makes the fields of the rows on screen (and a little
// around them) only, and moves them to other rows as the list scrolls. What is typed goes into the draft at
// each key, so a row that leaves the screen loses nothing; the row being typed in keeps its field (and its
// undo) wherever the list scrolls.
class EditMinutesScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    EditMinutesScreen(QString meetingId, Json minutes, QWidget* parent = nullptr);
    ~EditMinutesScreen() override;

    EditMinutesScreenState* state() const { return state_; }

    // The parts of the list, in order.
    enum class Part
    {
        SummaryHeader,
        Summary,
        KeyPointsHeader,
        KeyPoint,
        DecisionsHeader,
        Decision,
        ActionsHeader,
        Action,
    };
    struct Item
    {
        Part part;
        int index; // within its section
        quint64 id; // stays with the entry while others are added and removed
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redrawSaving();
    void makeFixedRows();
    void rebuildItems();
    void relayout();
    void layoutOnce();
    void computeTops();
    int itemAt(int y) const;
    int estimate(const Item& item) const;
    edit_minutes_rows::Row* materialize(const Item& item);
    void bind(edit_minutes_rows::Row* row, const Item& item);
    void release(edit_minutes_rows::Row* row);
    edit_minutes_rows::Row* bringIntoView(int position);
    bool focusStep(bool next);
    void add(Part part);
    void remove(Part part, quint64 id);
    edit_minutes_rows::TextRow* makeTextRow();
    edit_minutes_rows::ActionRow* makeActionRow();
    QCoro::Task<> chooseOwner(quint64 id);
    std::vector<quint64>& idsOf(Part part);
    int positionOf(quint64 id) const;

    std::shared_ptr<const AppLocalizations> l10n_;
    EditMinutesScreenState* state_;
    QToolButton* save_;
    toolkit::ProgressRing* saving_;
    QScrollArea* scroll_;
    edit_minutes_rows::Column* list_;

    std::vector<Item> items_;
    std::vector<int> tops_;
    int total_ = 0;
    std::vector<quint64> keyPointIds_, decisionIds_, actionIds_;
    quint64 nextId_ = 100;
    // The rows that have widgets now, by entry; the headers and the summary always have theirs.
    QHash<quint64, edit_minutes_rows::Row*> shown_;
    QList<edit_minutes_rows::TextRow*> spareTexts_;
    QList<edit_minutes_rows::ActionRow*> spareActions_;
    // Heights measured on the rows' widgets at the list's width; the others are estimated.
    QHash<quint64, int> heights_;
    mutable QHash<quint64, int> estimates_;
    int width_ = -1;
    int lineHeight_ = 16;
    int charWidth_ = 7;
    int oneLineText_ = 0;
    int oneLineAction_ = 0;
    bool laying_ = false;
    bool again_ = false;
    bool binding_ = false;
};
