// TIFF structure read through a TCarveInput, for the TIFF format and for the TIFF structures
// JPEG keeps (Exif in APP1, the MP index in APP2): the header, IFD entries and their values, all
// at offsets relative to the header's first byte and checked against a limit.
#pragma once

#include <cstdint>

#include "carve_format.h"

struct TTiffView {
  TCarveInput* Input = nullptr;
  uint64_t Base = 0;      // the byte order mark's offset in the input
  uint64_t Limit = 0;     // bytes from Base on that belong to the structure
  bool Motorola = false;  // MM: big-endian
  bool Big = false;       // BigTIFF: 8-byte offsets and counts, 20-byte entries

  bool Bytes(uint64_t At, void* Buffer, size_t Count) const;
  bool U16(uint64_t At, uint16_t& V) const;
  bool U32(uint64_t At, uint32_t& V) const;
  bool U64(uint64_t At, uint64_t& V) const;
  // An offset field: 4 bytes, 8 in BigTIFF.
  bool Offset(uint64_t At, uint64_t& V) const;
  uint64_t EntryBytes() const { return Big ? 20 : 12; }
  uint64_t CountBytes() const { return Big ? 8 : 2; }
};

// Reads the header at Base (II or MM, 42, or BigTIFF's 43 with 8-byte offsets) and gives the
// first IFD's offset; false when the header is not one.
bool TiffOpen(TCarveInput& Input, uint64_t Base, uint64_t Limit, TTiffView& View, uint64_t& FirstIfd);

struct TTiffEntry {
  uint16_t Tag = 0, Type = 0;
  uint64_t Count = 0;
  uint64_t Bytes = 0;    // Count times the type's size; 0 for an unknown type
  uint64_t ValueAt = 0;  // where the value's bytes are: inside the entry, or the offset it holds
  bool Inline = true;
  bool KnownType = false;
};

// The size of one value of a field type; 0 when the type is not one.
uint64_t TiffTypeSize(uint16_t Type, bool Big);
// The entry at At (an IFD's first entry is at its offset + CountBytes()).
bool TiffEntry(const TTiffView& View, uint64_t At, TTiffEntry& Entry);
// Value Index of an integer entry (BYTE, SHORT, LONG, LONG8, IFD, IFD8).
bool TiffInteger(const TTiffView& View, const TTiffEntry& Entry, uint64_t Index, uint64_t& V);
// Looks Tag up in the IFD at Ifd (at most 4096 entries looked at).
bool TiffFind(const TTiffView& View, uint64_t Ifd, uint16_t Tag, TTiffEntry& Entry);
// An ASCII time "YYYY:MM:DD HH:MM:SS" as a DOS date and time.
bool TiffDosTime(const TTiffView& View, const TTiffEntry& Entry, uint16_t& Date, uint16_t& Time);
// The time a photo was taken: DateTimeOriginal (0x9003) of the Exif IFD (0x8769), else DateTime
// (0x0132) of IFD0.
bool TiffPhotoTime(const TTiffView& View, uint64_t Ifd0, uint16_t& Date, uint16_t& Time);
