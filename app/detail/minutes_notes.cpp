/*
 * Turns the loosely shaped notes JSON into themes with points and details, dropping the entries
 * that do not fit. Small readers answer a missing or mistyped field with an empty value, so their
 * callers need only test for emptiness. parseNotes walks the themes, and point tells the plain
 * form of a point from the detailed one.
 */
#include "app/detail/minutes_notes.h"

#include <optional>

namespace minutes_notes {

namespace {

QString str(const Json* value)
{
    if (!value || !value->is_string())
        return {};
    return QString::fromStdString(value->get<std::string>()).trimmed();
}

const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

QStringList strings(const Json* value)
{
    QStringList out;
    if (!value || !value->is_array())
        return out;
    for (const Json& element : *value)
        if (QString s = str(&element); !s.isEmpty())
            out << s;
    return out;
}

std::optional<NotePoint> point(const Json& element)
{
    // A bare string is a point without details, so "Budget" and {text: "Budget"} read alike.
    if (element.is_string()) {
        QString text = str(&element);
        if (text.isEmpty())
            return std::nullopt;
        return NotePoint{text, {}};
    }
    if (element.is_object()) {
        QString text = str(member(element, "text"));
        if (text.isEmpty())
            return std::nullopt;
        return NotePoint{text, strings(member(element, "detail"))};
    }
    return std::nullopt;
}

} // namespace

std::vector<NoteTheme> parseNotes(const Json& value)
{
    std::vector<NoteTheme> themes;
    if (!value.is_array())
        return themes;
    for (const Json& element : value) {
        if (!element.is_object())
            continue;
        NoteTheme theme{str(member(element, "theme")), {}};
        if (theme.theme.isEmpty())
            continue;
        if (const Json* points = member(element, "points"); points && points->is_array())
            for (const Json& p : *points)
                if (auto made = point(p))
                    theme.points.push_back(std::move(*made));
        // A theme whose points were all dropped goes too, which keeps the point list of a returned
        // theme non-empty.
        if (!theme.points.empty())
            themes.push_back(std::move(theme));
    }
    return themes;
}

} // namespace minutes_notes
