#include "app/detail/detail_plugins.h"

DetailPlugins& detailPlugins()
{
    static DetailPlugins plugins;
    return plugins;
}
