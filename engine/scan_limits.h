// State the scans share with the host's listing.
#pragma once

#include <string>

// The path the host listed last, set by the listing code; empty when the host is at the plugin's
// root. The NTFS engine scans again when a drive is entered from there.
inline std::string LastPath;
