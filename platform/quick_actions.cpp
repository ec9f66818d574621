#include "platform/quick_actions.h"

namespace {

std::shared_ptr<QuickActions>& current()
{
    static std::shared_ptr<QuickActions> actions;
    return actions;
}

} // namespace

QuickActions& QuickActions::instance()
{
    auto& actions = current();
    if (!actions)
        actions = std::make_shared<NoQuickActions>();
    return *actions;
}

void QuickActions::setInstance(std::shared_ptr<QuickActions> actions)
{
    current() = std::move(actions);
}

void NoQuickActions::initialize(std::function<void(const QString&)>)
{
    throw QuickActionsUnavailable("this desktop has no quick actions");
}

void NoQuickActions::setShortcutItems(const QList<Item>&)
{
    throw QuickActionsUnavailable("this desktop has no quick actions");
}
