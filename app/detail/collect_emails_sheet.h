#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <vector>

class AppLocalizations;
class QVBoxLayout;

// Before the minutes are e-mailed to a meeting's attendees: who gets them, with a button to add or change a
// person's address. Closes with true (send) or false (not now); Send needs at least one address.
class CollectEmailsSheet final : public QWidget
{
    Q_OBJECT
public:
    CollectEmailsSheet(QString meetingId, std::vector<Json> participants, QWidget* parent = nullptr);

    const QString meetingId;
    const std::vector<Json>& rows() const { return rows_; }
    bool anyEmail() const;

    // Edits one participant's address in the people's own dialog, then loads the participants again (the
    // edited map shows the new address even when that load fails).
    QCoro::Task<> addEmail(int row);

private:
    void redraw();

    std::vector<Json> rows_;
    const AppLocalizations& l10n_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
};
