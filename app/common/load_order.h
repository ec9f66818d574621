#pragma once

#include <QtGlobal>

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
