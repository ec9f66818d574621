#pragma once

#include "app/home/home_screen_state.h"
#include "toolkit/navigator.h"

#include <QStringList>

class HomeView;

// The hub of the app: the first screen after the root gate lets the user in.
class HomeScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    // `links`: the links that arrived while the sign-in gate showed, in arrival order.
    explicit HomeScreen(QStringList links = {}, QWidget* parent = nullptr, HomeHooks hooks = HomeHooks::defaults());
    ~HomeScreen() override;

    // The links caught while the sign-in gate showed.
    const QStringList& links() const { return state_->links(); }
    HomeScreenState* state() const { return state_; }
    HomeView* view() const { return view_; }

private:
    HomeScreenState* state_;
    HomeView* view_;
};
