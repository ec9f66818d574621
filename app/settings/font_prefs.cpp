#include "app/settings/font_prefs.h"

#include "app/l10n/gen/app_localizations.h"
#include "platform/preferences.h"

#include <stdexcept>

namespace {

const QString kPreference = QStringLiteral("font_size");

bool isSize(const QString& size)
{
    for (const auto& [name, scale] : FontPrefs::scales())
        if (name == size)
            return true;
    return false;
}

} // namespace

void FontSizeValue::setValue(const QString& size)
{
    if (size == value_)
        return;
    value_ = size;
    emit changed(value_);
}

FontSizeValue& FontPrefs::size()
{
    static FontSizeValue value;
    return value;
}

QCoro::Task<> FontPrefs::load()
{
    const auto stored = Preferences::instance().getString(kPreference);
    if (stored && isSize(*stored))
        size().setValue(*stored);
    co_return;
}

QCoro::Task<> FontPrefs::set(QString newSize)
{
    if (!isSize(newSize))
        co_return;
    size().setValue(newSize);
    Preferences& prefs = Preferences::instance();
    prefs.setString(kPreference, newSize);
    if (!prefs.sync())
        throw std::runtime_error("could not store the PDF text size");
}

const QList<QPair<QString, double>>& FontPrefs::scales()
{
    static const QList<QPair<QString, double>> scales{
        {QStringLiteral("small"), 1.0},
        {QStringLiteral("medium"), 1.15},
        {QStringLiteral("large"), 1.3},
    };
    return scales;
}

namespace font_prefs {

QList<QPair<QString, QString>> fontPrefLabels(const AppLocalizations& l10n)
{
    return {
        {QStringLiteral("small"), l10n.fontSmall()},
        {QStringLiteral("medium"), l10n.fontMedium()},
        {QStringLiteral("large"), l10n.fontLarge()},
    };
}

} // namespace font_prefs
