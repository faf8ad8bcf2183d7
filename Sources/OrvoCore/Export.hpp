#pragma once
// The export macros of the library's interface (Platform/Export.hpp, where the lowest
// layer can use them too).
#include "Platform/Export.hpp"
