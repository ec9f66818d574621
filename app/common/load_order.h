#pragma once

#include <QtGlobal>

#include <algorithm>
#include <vector>

// The order of a screen's loads, which overlap (a pull, the poll, the reload after a change): the answer of a
// load asked before the one shown is older than what shows, and coming last it would take back what changed
// since. Each load takes a ticket when it is asked; its answer shows only while no later one has.
class LoadOrder final
{
public:
    // A load is asked for: its ticket.
    quint64 ask() { return ++asked_; }
    // Whether the answer of the load with this ticket is not older than the one shown.
    bool mayShow(quint64 ticket) const { return ticket >= shown_; }
    // The answer of the load with this ticket shows from now on.
    void shown(quint64 ticket) { shown_ = ticket; }
    // Whether the load with this ticket is the last one asked for.
    bool latest(quint64 ticket) const { return ticket == asked_; }
    // The ticket of the last load asked for.
    quint64 lastAsked() const { return asked_; }

private:
    quint64 asked_ = 0;
    quint64 shown_ = 0;
};

// Changes made on the screen that a loaded list may not hold yet: one still on its way to the backend, or one the
// backend took after the load was asked for. A load's answer shows them put back in, until a load asked after the
// backend took them shows.
template <typename Change>
class ChangesAhead final
{
public:
    // A change is sent to the backend: loads keep it while it is on its way. Answers the change's handle.
    quint64 sent(Change change)
    {
        entries_.push_back({++made_, std::move(change)});
        return made_;
    }
    // The backend took the change: the loads asked from now on hold it.
    void taken(quint64 handle, const LoadOrder& loads)
    {
        for (Entry& entry : entries_) {
            if (entry.handle == handle) {
                entry.underway = false;
                entry.takenAfter = loads.lastAsked();
            }
        }
    }
    // The backend refused the change: no load keeps it.
    void refused(quint64 handle)
    {
        std::erase_if(entries_, [handle](const Entry& entry) { return entry.handle == handle; });
    }
    // The answer of the load with this ticket is about to show: put is called with each change it may not hold,
    // oldest first; the changes it holds are forgotten.
    template <typename Put>
    void keep(quint64 ticket, Put&& put)
    {
        std::erase_if(entries_, [ticket](const Entry& entry) { return !entry.underway && ticket > entry.takenAfter; });
        for (const Entry& entry : entries_)
            put(entry.change);
    }

private:
    struct Entry
    {
        quint64 handle = 0;
        Change change;
        bool underway = true;
        // The last load asked before the backend took the change.
        quint64 takenAfter = 0;
    };
    std::vector<Entry> entries_;
    quint64 made_ = 0;
};
