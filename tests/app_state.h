// The state record of a test binary, as main owns its own: the tests hand
// its parts to the functions under test.
#pragma once

#include "app/context.h"

inline AppContext app;
