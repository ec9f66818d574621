#include "toolkit/theme.h"
