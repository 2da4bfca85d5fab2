// Limits of the FAT scan, fixed when the plugin starts.
#pragma once

#include <cstdint>

struct TFindRec {
  uint16_t MaxDate;  // the DOS date of the day the plugin started; later entries are implausible
  uint16_t Reserved[7];
};

extern TFindRec SearchLimits;
