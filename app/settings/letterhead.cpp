#include "app/settings/letterhead.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace letterhead {

namespace {

// Where each character ends, up to `limit` characters.
int endOfCharacters(const QString& text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype at = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        at = next;
        ++count;
    }
    return int(at);
}

} // namespace

int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString clip(const QString& text)
{
    return text.left(endOfCharacters(text, kTextLimit));
}

bool isColor(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A#[0-9a-fA-F]{6}\\z"));
    return pattern.match(text).hasMatch();
}

std::optional<QColor> color(const QString& text)
{
    bool ok = false;
    const uint rgb = text.mid(1).toUInt(&ok, 16);
    if (!ok || text.size() < 2 || rgb > 0xFFFFFF)
        return std::nullopt;
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

void applyNameAndColor(Json& me, const std::optional<QString>& name, const std::optional<QString>& color)
{
    if (!me.is_object())
        me = Json::object();
    auto set = [&me](const char* key, const QString& value) {
        if (value.isEmpty())
            me.erase(key);
        else
            me[key] = value.toUtf8().toStdString();
    };
    if (name)
        set("brand_name", *name);
    if (color)
        set("brand_color", *color);
}

} // namespace letterhead
