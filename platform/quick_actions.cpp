/*
 * Hands out one process-wide service whose default refuses both calls by throwing
 * QuickActionsUnavailable, so callers must be ready to catch it unless setInstance has put another
 * in place.
 */
#include "platform/quick_actions.h"
#include "platform/replaceable.h"

QuickActions& QuickActions::instance()
{
    return Replaceable<QuickActions, NoQuickActions>::get();
}

void QuickActions::setInstance(std::shared_ptr<QuickActions> actions)
{
    Replaceable<QuickActions, NoQuickActions>::set(std::move(actions));
}

void NoQuickActions::initialize(std::function<void(const QString&)>)
{
    throw QuickActionsUnavailable("this desktop has no quick actions");
}

void NoQuickActions::setShortcutItems(const QList<Item>&)
{
    throw QuickActionsUnavailable("this desktop has no quick actions");
}
