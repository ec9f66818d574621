#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// The desktop offers no shortcut items on the application's icon.
class QuickActionsUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Shortcut items of the application's icon ("quick actions").
class QuickActions
{
public:
    struct Item
    {
        QString type;
        QString title;
    };

    virtual ~QuickActions() = default;

    // Registers the routine called with the type of a chosen item, also of the item that launched the app.
    virtual void initialize(std::function<void(const QString& type)> handler) = 0;
    // Replaces the items, in the order given.
    virtual void setShortcutItems(const QList<Item>& items) = 0;

    static QuickActions& instance();
    // Replaces the service (tests); null restores this desktop's.
    static void setInstance(std::shared_ptr<QuickActions> actions);
};

// This desktop's: both calls fail with QuickActionsUnavailable and change nothing.
class NoQuickActions final : public QuickActions
{
public:
    void initialize(std::function<void(const QString& type)> handler) override;
    void setShortcutItems(const QList<Item>& items) override;
};
