#pragma once

#include "app/common/load_order.h"
#include "platform/json.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <vector>

class AppLocalizations;
class QLabel;
namespace toolkit {
class Button;
class SheetList;
}

// The participants the minutes would go to, as the collect-e-mails sheet lists them: the name (the display
// role), the address (empty without one) and the text of the row's button, "Add email" or "Change".
class ParticipantEmailsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        EmailRole = Qt::UserRole + 1, // QString
        ActionRole,                   // QString
    };

    ParticipantEmailsModel(std::vector<Json> participants, const AppLocalizations& l10n, QObject* parent = nullptr);

    const std::vector<Json>& participants() const { return rows_; }
    // At least one participant has an address: the minutes can go out.
    bool anyEmail() const;
    // The participants loaded anew. As many as before: the rows change in place, and the list stays where it was.
    void setParticipants(std::vector<Json> participants);
    // One participant's person, as edited.
    void setPerson(int row, Json person);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Json> rows_;
    const AppLocalizations& l10n_;
};

// Before the minutes are e-mailed to a meeting's attendees: who gets them, with a button to add or change a
// person's address. The participants come from the backend and may be many: they are painted from a model in one
// list. Closes with true (send) or false (not now); Send needs at least one address.
class CollectEmailsSheet final : public QWidget
{
    Q_OBJECT
public:
    CollectEmailsSheet(QString meetingId, std::vector<Json> participants, QWidget* parent = nullptr);

    const QString meetingId;
    const std::vector<Json>& rows() const { return model_->participants(); }
    bool anyEmail() const { return model_->anyEmail(); }
    // The participants' list, one row each, named "participants".
    toolkit::SheetList* participantList() const { return list_; }
    // Where the button of the participant's row is, on the list's viewport.
    QRect buttonRect(int row) const;

    // Edits one participant's address in the people's own dialog, then loads the participants again (the
    // edited map shows the new address even when that load fails).
    QCoro::Task<> addEmail(int row);

private:
    void redraw();

    const AppLocalizations& l10n_;
    ParticipantEmailsModel* model_;
    toolkit::SheetList* list_;
    QLabel* heading_;
    QLabel* body_;
    toolkit::Button* send_;
    // The reloads after each edited address, which overlap when the user edits the next before one answered.
    LoadOrder loads_;
};
