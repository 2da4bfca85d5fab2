// Display texts for a drive's media or device type, and the NT drive-geometry query that uses them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "../engine/volume.h"

// Index -> string-table id. 0 to 22 follow the Win32 MEDIA_TYPE values (Unknown, F5_1Pt2_512, ...,
// F8_256_128); 23 to 32 the DOS device types 0 to 9; 33 any other DOS device type.
constexpr int MediaNameCount = 34;
extern const int MediaNameIds[MediaNameCount];

// The text id for a table index; beyond the table, "Unknown disk".
int MediaNameId(unsigned Index);
// The text id for a DOS device type (Windows 9x device parameters): index 23 + type, where a
// type above 9 counts as 10.
int DosDeviceTypeNameId(uint8_t DeviceType);

struct TDriveGeometry {
  uint32_t Cylinders = 0;  // low 32 bits of the cylinder count
  int MediaTextId = 0;     // from the low byte of the media type
};

// IOCTL_DISK_GET_DRIVE_GEOMETRY on an open volume handle.
bool QueryDriveGeometry(HANDLE Volume, TDriveGeometry& Geometry);
// The same on an NT volume, opened for the query and closed after it. False when the volume is not
// an NT volume (Windows 9x takes these figures from the device parameters), cannot be opened, or the
// query fails.
bool QueryDriveGeometry(TVolume& Volume, TDriveGeometry& Geometry);
