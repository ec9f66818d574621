#pragma once

#include "platform/json.h"
#include "toolkit/navigator.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;
class EditMinutesScreenState;
class QToolButton;
class QVBoxLayout;
namespace toolkit {
class ProgressRing;
}

// The minutes editor: the summary, the key points, the decisions and the action items with their owners and due
// dates, saved together. Leaves with the saved minutes (their JSON text); back leaves without saving.
class EditMinutesScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    EditMinutesScreen(QString meetingId, Json minutes, QWidget* parent = nullptr);
    ~EditMinutesScreen() override;

    EditMinutesScreenState* state() const { return state_; }

private:
    void rebuild();
    void redrawSaving();
    QWidget* textRow(QStringList& list, int index, const char* name);
    QWidget* actionCard(int index);
    QCoro::Task<> chooseOwner(int index);

    std::shared_ptr<const AppLocalizations> l10n_;
    EditMinutesScreenState* state_;
    QToolButton* save_;
    toolkit::ProgressRing* saving_;
    QWidget* list_;
    QVBoxLayout* column_;
};
