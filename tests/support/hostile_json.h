#pragma once

#include <QByteArray>

namespace test {

// A million nested lists: a reader must answer "unusable" without running out of stack.
inline QByteArray deepJson(int levels = 1'000'000)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// An object of 80,000 keys of no meaning, then the given members ("\"id\":\"m1\"", no braces). A reader that
// looks each new key up among the earlier ones takes seconds on it.
inline QByteArray wideJson(const QByteArray& members = {}, int keys = 80'000)
{
    QByteArray text = "{";
    text.reserve(keys * 16);
    for (int i = 0; i < keys; ++i)
        text += "\"pad" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ',';
    if (members.isEmpty())
        text.chop(1);
    else
        text += members;
    return text + '}';
}

} // namespace test
