// What the engines' page fills write to: one property page, seen through a few portable calls.
// The plugin binds it to a page window (ui/property_sheet.cpp); native tests record the calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bits_map.h"
#include "property_ids.h"

class TFileSystem;
struct TFileRec;

// Every text in and out is UTF-8.
class TPropertyPage {
 public:
  virtual ~TPropertyPage() = default;
  virtual void SetText(int Id, const std::string& Text) = 0;
  virtual void Check(int Id, bool On) = 0;
  virtual void Hide(int Id) = 0;
  // The shell's icon (into IconId) and type name (into TypeId, 0 for none) of Path as a file or
  // folder with Attributes; nothing on the disk is looked at.
  virtual void SetShellIcon(int IconId, int TypeId, const std::string& Path, uint8_t Attributes) = 0;

  // What the disk page asks the platform. Volume information of a drive root ("C:\").
  virtual bool VolumeInformation(const std::string& Root, std::string& Label, uint32_t& Serial) = 0;
  // NT: cylinders and the text id of the media type from the drive-geometry query.
  virtual bool DriveGeometry(TFileSystem& Engine, uint32_t& Cylinders, int& MediaTextId) = 0;
  // Windows 9x: cylinders and the text id of the device type from the device parameters.
  virtual bool DeviceParameters(uint8_t DriveNumber, uint32_t& Cylinders, int& MediaTextId) = 0;
};

// What the cluster page's map shows of an entry's clusters.
enum class TMapKind : uint8_t {
  AllFree,     // every cell free
  AllUsed,     // every cell in use
  PerCluster,  // as Usage says, cell by cell
  FirstUsed,   // the first cell in use, the others free
  None,        // no map: Text instead
};

// What the map control shows: made by the cluster page's fill, kept by the entry's sheet while it
// is open.
struct TClusterMap {
  std::string Text;  // shown instead of the grid when there is no map
  uint32_t Count = 0;  // cells: the clusters of the entry
  std::unique_ptr<TBitsMap> Usage;  // PerCluster: bit k set where cluster k is in use
  TMapKind Kind = TMapKind::None;
};
