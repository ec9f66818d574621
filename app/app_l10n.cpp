#include "app_l10n.h"

#include "l10n/gen/app_localizations.h"
#include "l10n/l10n.h"

namespace app_l10n {

namespace {

std::unique_ptr<AppLocalizations>& catalogue()
{
    static std::unique_ptr<AppLocalizations> c;
    return c;
}

} // namespace

const AppLocalizations& current()
{
    if (!catalogue())
        catalogue() = l10n::systemL10n();
    return *catalogue();
}

void set(std::unique_ptr<AppLocalizations> c)
{
    catalogue() = std::move(c);
}

} // namespace app_l10n
