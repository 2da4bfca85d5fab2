// Binds what the engines ask of their surroundings to Windows: the string table of the language
// module, the message dialog, the user's date format, the keyboard state and the code pages.
#pragma once

#include <string>

#include "../engine/engine_host.h"

TEngineHost& Win32EngineHost();
// Text in the upper case of the ANSI code page (CharUpperBuff): how the host's paths and the
// engines' names compare.
std::string AnsiUpperCase(std::string Text);
