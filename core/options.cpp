#include "core/options.h"

COptions g_Options;
