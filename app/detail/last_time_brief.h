#pragma once

#include <QStringList>

// What was decided and what is still open from an earlier meeting, handed to the recording of its follow-up.
// Never empty: where both lists would be, there is no brief.
struct LastTimeBrief
{
    QStringList decisions;
    // Each open action item: the task, and " — " with its owner's name when one is known.
    QStringList openActions;
};
