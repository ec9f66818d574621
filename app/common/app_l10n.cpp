#include "app/common/app_l10n.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

namespace app_l10n {

namespace {

std::shared_ptr<const AppLocalizations>& catalogue()
{
    static std::shared_ptr<const AppLocalizations> c;
    return c;
}

} // namespace

std::shared_ptr<const AppLocalizations> shared()
{
    if (!catalogue())
        catalogue() = l10n::systemL10n();
    return catalogue();
}

const AppLocalizations& current()
{
    return *shared();
}

void set(std::shared_ptr<const AppLocalizations> c)
{
    catalogue() = std::move(c);
}

} // namespace app_l10n
