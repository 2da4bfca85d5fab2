// Binds what the engines ask of their surroundings to Windows: the string table of the language
// module, the message dialog, the user's date format, the keyboard state and the code pages.
#pragma once

#include "../engine/engine_host.h"

TEngineHost& Win32EngineHost();
