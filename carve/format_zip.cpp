// ZIP and the files built on it (Office Open XML, OpenDocument, EPUB, JAR, APK). A file starts with
// a local header (PK 03 04) and ends with the end-of-central-directory record (PK 05 06, 22 bytes
// and a comment of the length it gives). The end is found by searching forward for the first EOCD
// that fits this start: disks 0, equal entry counts, and a central directory that begins with
// PK 01 02 and ends where the EOCD (or the zip64 end record before it) begins, counted from the
// carve start; the directory's entries are then walked. An EOCD of a zip stored inside this one,
// or of another file, fails that test. Without one, the local headers are walked and the file is
// kept to the end of the last whole member, as a truncated prefix.
// The subtype comes from the names: a stored first member "mimetype" at offset 30 (OpenDocument,
// EPUB), [Content_Types].xml with word/, xl/, ppt/ or visio/ (Office Open XML), AndroidManifest.xml
// (APK), META-INF/MANIFEST.MF (JAR). The time kept is the first member's modification time, from
// the local header at offset 0.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carve_formats.h"

namespace {

const uint32_t LocalMagic = 0x04034B50, CentralMagic = 0x02014B50, EndMagic = 0x06054B50;
const uint32_t Zip64EndMagic = 0x06064B50, Zip64LocatorMagic = 0x07064B50;
const size_t ChunkBytes = 256 * 1024;
const uint32_t MaxCentralEntries = 4000000;  // more than any real archive on a FAT volume holds
const uint32_t MaxLocalMembers = 1000000;
// Directory entries walked in all for one candidate: EOCDs planted in comments could otherwise
// each walk one long directory again.
const uint64_t CentralBudget = 8000000;

bool KnownMethod(uint16_t Method) {
  switch (Method) {
    case 0: case 1: case 6: case 8: case 9: case 12: case 14: case 93: case 95: case 98: case 99:
      return true;
    default:
      return false;
  }
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

bool ZipHeader(const uint8_t* Bytes, size_t Size) {
  if (Size < 30 || Le32(Bytes) != LocalMagic) return false;
  uint16_t Version = Le16(Bytes + 4), Method = Le16(Bytes + 8), NameLength = Le16(Bytes + 26);
  if ((Version & 0xFF) < 10 || (Version & 0xFF) > 100) return false;
  if (!KnownMethod(Method)) return false;
  if (NameLength == 0 || NameLength > 4096) return false;
  // The name's bytes that are here hold no NUL.
  size_t Have = std::min<size_t>(NameLength, Size - 30);
  return memchr(Bytes + 30, 0, Have) == nullptr;
}

// What the member names say the archive is.
struct TNames {
  bool ContentTypes = false, Word = false, Excel = false, PowerPoint = false, Visio = false;
  bool Manifest = false, Android = false;
  void Add(const char* Name, size_t Length) {
    auto Is = [&](const char* s) { return Length == strlen(s) && memcmp(Name, s, Length) == 0; };
    auto Under = [&](const char* s) { return Length > strlen(s) && memcmp(Name, s, strlen(s)) == 0; };
    if (Is("[Content_Types].xml")) ContentTypes = true;
    if (Under("word/")) Word = true;
    if (Under("xl/")) Excel = true;
    if (Under("ppt/")) PowerPoint = true;
    if (Under("visio/")) Visio = true;
    if (Is("META-INF/MANIFEST.MF")) Manifest = true;
    if (Is("AndroidManifest.xml")) Android = true;
  }
  const char* Extension() const {
    if (ContentTypes) {
      if (Word) return "docx";
      if (Excel) return "xlsx";
      if (PowerPoint) return "pptx";
      if (Visio) return "vsdx";
    }
    if (Android) return "apk";
    if (Manifest) return "jar";
    return "";
  }
};

// OpenDocument and EPUB: a first member "mimetype", stored, without an extra field.
const char* MimetypeExtension(TCarveInput& In) {
  uint8_t h[30 + 8];
  if (!In.Read(0, h, sizeof(h))) return "";
  if (Le16(h + 8) != 0 || Le16(h + 26) != 8 || Le16(h + 28) != 0 || memcmp(h + 30, "mimetype", 8) != 0) return "";
  uint32_t Length = Le32(h + 18);
  char Type[64];
  if (Length == 0 || Length >= sizeof(Type) || !In.Read(38, Type, Length)) return "";
  std::string Mime(Type, Length);
  static const struct {
    const char* Mime;
    const char* Ext;
  } Known[] = {{"application/vnd.oasis.opendocument.text", "odt"},
               {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
               {"application/vnd.oasis.opendocument.presentation", "odp"},
               {"application/vnd.oasis.opendocument.graphics", "odg"},
               {"application/epub+zip", "epub"}};
  for (const auto& k : Known)
    if (Mime == k.Mime) return k.Ext;
  return "";
}

// Walks the central directory of Entries entries over [Offset, Offset + Size): each a PK 01 02
// header whose member lies before the directory; fills Names. False when it does not fit.
bool WalkCentral(TCarveInput& In, uint64_t Offset, uint64_t Size, uint64_t Entries, TNames& Names,
                 uint64_t& Budget) {
  if (Entries > MaxCentralEntries) return false;
  uint64_t At = Offset, End = Offset + Size;
  for (uint64_t i = 0; i < Entries; ++i) {
    if (Budget == 0) return false;
    --Budget;
    uint8_t h[46];
    if (End - At < 46 || !In.Read(At, h, 46) || Le32(h) != CentralMagic) return false;
    uint64_t Length = 46ull + Le16(h + 28) + Le16(h + 30) + Le16(h + 32);
    if (Length > End - At) return false;
    uint32_t LocalOffset = Le32(h + 42);
    if (LocalOffset != 0xFFFFFFFF && LocalOffset >= Offset) return false;
    char Name[64];
    uint16_t NameLength = Le16(h + 28);
    if (NameLength < sizeof(Name)) {
      if (!In.Read(At + 46, Name, NameLength)) return false;
      Names.Add(Name, NameLength);
    }
    At += Length;
  }
  return At == End;
}

// Whether the EOCD at Pos (its 22 bytes in e) closes an archive that starts at the carve start;
// fills Names from its central directory.
bool ConsistentEnd(TCarveInput& In, uint64_t Pos, const uint8_t* e, TNames& Names, uint64_t& Budget) {
  if (Le16(e + 4) != 0 || Le16(e + 6) != 0 || Le16(e + 8) != Le16(e + 10)) return false;
  uint64_t Entries = Le16(e + 10), CdSize = Le32(e + 12), CdOffset = Le32(e + 16);
  uint64_t CdEnd = Pos;
  if (Entries == 0xFFFF || CdSize == 0xFFFFFFFF || CdOffset == 0xFFFFFFFF) {
    // zip64: the locator just before the EOCD names the zip64 end record, which the central
    // directory ends at.
    uint8_t l[20], z[56];
    if (Pos < 20 || !In.Read(Pos - 20, l, 20) || Le32(l) != Zip64LocatorMagic || Le32(l + 4) != 0) return false;
    uint64_t ZipEnd = Le64(l + 8);
    if (ZipEnd >= Pos - 20 || !In.Read(ZipEnd, z, 56) || Le32(z) != Zip64EndMagic) return false;
    uint64_t RecordSize = Le64(z + 4);
    if (RecordSize < 44 || RecordSize > Pos - 20 - ZipEnd || ZipEnd + 12 + RecordSize != Pos - 20) return false;
    if (Le32(z + 16) != 0 || Le32(z + 20) != 0 || Le64(z + 24) != Le64(z + 32)) return false;
    Entries = Le64(z + 32);
    CdSize = Le64(z + 40);
    CdOffset = Le64(z + 48);
    CdEnd = ZipEnd;
  }
  if (CdOffset > CdEnd || CdSize != CdEnd - CdOffset || Entries == 0) return false;
  return WalkCentral(In, CdOffset, CdSize, Entries, Names, Budget);
}

// The end of the last whole member the local headers reach, walking from 0; fills Names.
uint64_t WalkLocal(TCarveInput& In, TNames& Names) {
  uint64_t At = 0;
  for (uint32_t n = 0; n < MaxLocalMembers; ++n) {
    uint8_t h[30];
    if (!In.Read(At, h, 30) || Le32(h) != LocalMagic) break;
    uint16_t Flags = Le16(h + 6), NameLength = Le16(h + 26), ExtraLength = Le16(h + 28);
    uint64_t Packed = Le32(h + 18);
    if (NameLength == 0 || !KnownMethod(Le16(h + 8))) break;
    if (Packed == 0xFFFFFFFF) {
      // zip64: the sizes are in the extra field's record 0x0001 (size, then packed size).
      uint8_t x[1024];
      if (ExtraLength > sizeof(x) || !In.Read(At + 30 + NameLength, x, ExtraLength)) break;
      bool Got = false;
      for (size_t p = 0; p + 4 <= ExtraLength;) {
        uint16_t Id = Le16(x + p), Len = Le16(x + p + 2);
        if (p + 4 + Len > ExtraLength) break;
        if (Id == 0x0001 && Len >= 16) {
          Packed = Le64(x + p + 12);
          Got = true;
          break;
        }
        p += 4 + Len;
      }
      if (!Got) break;
    }
    // A member whose sizes follow its data (a data descriptor) cannot be stepped over without
    // inflating it: the walk stops before it.
    if ((Flags & 0x0008) != 0 && Packed == 0) break;
    char Name[64];
    if (NameLength < sizeof(Name) && In.Read(At + 30, Name, NameLength)) Names.Add(Name, NameLength);
    uint64_t Next = At + 30 + NameLength + ExtraLength + Packed;
    if (Next > In.Size()) break;
    At = Next;
  }
  return At;
}

TCarveMeasure ZipMeasure(TCarveInput& In) {
  TCarveMeasure m;
  uint8_t h[30];
  if (!In.Read(0, h, 30) || !ZipHeader(h, 30)) return m;
  uint16_t Time = Le16(h + 10), Date = Le16(h + 12);
  int Month = (Date >> 5) & 15, Day = Date & 31;
  if (Month >= 1 && Month <= 12 && Day >= 1 && (Time >> 11) < 24 && ((Time >> 5) & 63) < 60) {
    m.DosDate = Date;
    m.DosTime = Time;
  }
  uint64_t Limit = std::min<uint64_t>(In.Size(), ZipFormat.MaxSize);
  const char* Mimetype = MimetypeExtension(In);

  // The first consistent EOCD from the carve start on, read forward in chunks that overlap by 3
  // bytes so that a magic across two chunks is seen.
  std::vector<uint8_t> Chunk(ChunkBytes + 22);
  uint64_t Budget = CentralBudget;
  for (uint64_t Base = 30; Base + 22 <= Limit && Budget > 0;) {
    size_t Count = static_cast<size_t>(std::min<uint64_t>(ChunkBytes + 22, Limit - Base));
    if (!In.Read(Base, Chunk.data(), Count)) break;
    for (size_t i = 0; i + 22 <= Count; ++i) {
      if (Chunk[i] != 'P') {
        const void* p = memchr(&Chunk[i], 'P', Count - 22 + 1 - i);
        if (p == nullptr) break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(p) - Chunk.data());
      }
      if (Le32(&Chunk[i]) != EndMagic) continue;
      TNames Names;
      uint64_t Pos = Base + i;
      if (!ConsistentEnd(In, Pos, &Chunk[i], Names, Budget)) continue;
      uint64_t End = Pos + 22 + Le16(&Chunk[i] + 20);
      m.Found = true;
      m.Extension = *Mimetype ? Mimetype : Names.Extension();
      if (End > Limit) {
        m.Complete = false;  // the comment runs past what there is
        m.Length = Limit;
        m.End = TCarveEnd::MaxSize;
      } else {
        m.Complete = true;
        m.Length = End;
        m.End = TCarveEnd::Walk;
      }
      return m;
    }
    if (Count < ChunkBytes + 22) break;
    Base += ChunkBytes;
  }

  // No end: the members the local headers reach, as a truncated prefix.
  TNames Names;
  uint64_t Prefix = WalkLocal(In, Names);
  m.Found = true;
  m.Complete = false;
  m.Extension = *Mimetype ? Mimetype : Names.Extension();
  m.End = TCarveEnd::Walk;
  m.Length = Prefix > 0 ? Prefix : std::min<uint64_t>(Limit, In.ClusterBytes());
  return m;
}

}  // namespace

const TCarveFormat ZipFormat = {"zip", 4ull << 30, true, ZipHeader, ZipMeasure};
