// Limits of the FAT scan, fixed when the plugin starts.
#pragma once

#include <cstdint>
#include <string>

struct TFindRec {
  uint16_t MaxDate;  // the DOS date of the day the plugin started; later entries are implausible
  uint16_t Reserved[7];
};

extern TFindRec SearchLimits;

// The path the host listed last, set by the listing code; empty when the host is at the plugin's
// root. The NTFS engine scans again when a drive is entered from there.
inline std::string LastPath;
