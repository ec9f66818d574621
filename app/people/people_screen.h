#pragma once

#include "app/people/people_screen_state.h"
#include "toolkit/navigator.h"

#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedWidget;
class PeopleListModel;

namespace toolkit {
class WaitingView;
}

// The people the user's meetings name, with a search field; a row opens the person's page, a long press (or
// right click) its actions. Draws
// PeopleScreenState and turns typing and clicks into its actions.
class PeopleScreen final : public toolkit::Page, private PeopleScreenHost
{
    Q_OBJECT
public:
    explicit PeopleScreen(QWidget* parent = nullptr);
    explicit PeopleScreen(std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);

    PeopleScreenState* state() const { return state_; }
    QLineEdit* field() const { return field_; }
    QListView* list() const { return list_; }
    // The error line above the list, empty when there is none.
    QString errorText() const;
    // What the body shows instead of rows (the empty text, a failed first search), or empty while rows show.
    QString bodyText() const;

private:
    void redraw();
    QCoro::Task<> openPerson(QString personId, std::optional<QString> name) override;
    QCoro::Task<> personActions(std::shared_ptr<Json> person, std::function<QCoro::Task<>()> saved) override;

    PeopleScreenState* state_;
    QLineEdit* field_;
    QLabel* error_;
    QStackedWidget* body_;
    toolkit::WaitingView* waiting_;
    QScrollArea* empty_;
    QLabel* emptyText_;
    QListView* list_;
    PeopleListModel* model_;
};

