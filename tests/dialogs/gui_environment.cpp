// The wx application of the dialog tests.
#include "tests/gui_environment.h"
