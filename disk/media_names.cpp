#include "media_names.h"

#include <winioctl.h>

#include "../settings/text_ids.h"
#include "nt_volume.h"

const int MediaNameIds[MediaNameCount] = {
    701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712,  // Unknown .. RemovableMedia (11)
    713, 714, 715, 716, 717, 718, 719, 720, 721, 722, 723,       // FixedMedia (12) .. F8_256_128 (22)
    724, 702, 706, 725, 726, 713, 727, 703, 728, 704,            // DOS device types 0 to 9
    701,                                                         // any other DOS device type
};

int MediaNameId(unsigned Index) { return Index < MediaNameCount ? MediaNameIds[Index] : TXT_MEDIA_FIRST; }

int DosDeviceTypeNameId(uint8_t DeviceType) { return MediaNameIds[23 + (DeviceType > 9 ? 10 : DeviceType)]; }

bool QueryDriveGeometry(HANDLE Volume, TDriveGeometry& Geometry) {
  DISK_GEOMETRY Record = {};
  static_assert(sizeof(DISK_GEOMETRY) == 24, "DISK_GEOMETRY is 24 bytes");
  DWORD Returned = 0;
  if (!DeviceIoControl(Volume, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &Record, sizeof(Record), &Returned,
                       nullptr))
    return false;
  Geometry.Cylinders = static_cast<uint32_t>(Record.Cylinders.QuadPart);
  Geometry.MediaTextId = MediaNameId(static_cast<uint8_t>(Record.MediaType));
  return true;
}

bool QueryDriveGeometry(TVolume& Volume, TDriveGeometry& Geometry) {
  auto* Nt = dynamic_cast<TNTVolume*>(&Volume);
  if (Nt == nullptr || !Nt->Open()) return false;
  const bool Ok = QueryDriveGeometry(Nt->DeviceHandle(), Geometry);
  Nt->Close();
  return Ok;
}
