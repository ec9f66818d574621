#pragma once

#include "platform/json.h"

#include <QAbstractListModel>
#include <QString>

#include <vector>

class HomeScreenState;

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

// The rows of the home list, and everything each shows as a role, from the state's fields. Meeting rows point
// into the state's lists, which outlive every set of rows.
class HomeListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    // What a row shows, as the delegate paints it; Qt::DisplayRole is the title (or the filter note's text).
    enum Role
    {
        KindRole = Qt::UserRole + 1,
        IdRole,
        StatusLineRole,  // the line under the title
        LocalRole,       // kept only on this computer
        DraftRole,       // a draft's first segment file
        StatusRole,      // "processing", "error", "ready" …
        SelectedRole,    // part of the selection
        StarredRole,     // shows its star (starred, and not selecting)
        SuggestionRole,  // the "File in …?" question, or none
        DeviceNoteRole,  // a local row's "Only on this device"
    };

    HomeListModel(const HomeScreenState* state, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const HomeRow& row(int index) const { return rows_[std::size_t(index)]; }
    int headerCount() const { return headers_; }
    // Replaces the rows. The rows above the meetings (cards, chips, drafts) are shown by widgets; those that stay
    // keep their rows, and so their widgets, while the rows that come or go are inserted or removed alone. Answers
    // whether they were all replaced instead (their order changed).
    bool setRows(std::vector<HomeRow> rows);
    // Tells the views that the rows of this meeting show something else (its selection).
    void meetingChanged(const QString& meetingId);

private:
    const HomeScreenState* state_;
    std::vector<HomeRow> rows_;
    int headers_ = 0;
};
