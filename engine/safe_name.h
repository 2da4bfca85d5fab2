// The names of recovered files.
#pragma once

#include <string>

// A file name read from a damaged disk, made safe to create inside the chosen folder: no path
// separators, drive colons, characters Windows forbids, trailing dots or spaces, dot-only names
// or reserved device names.
std::string SafeFileName(const std::string& Name);
// The same for a UTF-16 name; a surrogate without its partner becomes "_".
std::u16string SafeFileNameUtf16(const std::u16string& Name);
