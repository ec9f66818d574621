#pragma once

#include "platform/json.h"

#include <QString>

#include <optional>
#include <vector>

// The rules of asking questions, without widgets: of one meeting (its sheet) and of all meetings (their page).
namespace ask_rules {

// ---- all meetings ----

inline constexpr int kMinQuestion = 2;   // shorter questions are ignored
inline constexpr int kMaxQuestion = 500; // the field takes no more; longer ones are refused
inline constexpr int kCounterFrom = 401; // the counter shows from here on

enum class Ask
{
    Ignore,  // too short, or a question is already with the backend
    TooLong, // said so in a snackbar
    Send,
};
// What a send does with the field's text (trimmed first).
Ask acrossMeetings(const QString& text, bool busy);

// The field's counter ("401/500"), none up to 400 characters.
std::optional<QString> counter(int length);

// ---- one meeting ----

// A question for one meeting needs only some text, and no other question running.
bool sendable(const QString& text, bool busy);

// The segments the quotes of an answer show: of the first three citations, those that are the index of one of
// the segments, in the order received.
std::vector<int> shownCitations(const Json& citations, int segmentCount);

// A quote between typographic double quotes.
QString quoted(const QString& text);

} // namespace ask_rules
