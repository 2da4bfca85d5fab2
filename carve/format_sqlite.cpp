// SQLite 3 databases. A 100-byte header: "SQLite format 3\0", the page size u16 BE @16 (a power
// of two from 512 to 32768, or 1 for 65536), the write and read versions @18/@19 (1 or 2), the
// payload fractions 64, 32, 32 @21-23, the schema format u32 BE @44 (0 to 4), the text encoding
// u32 BE @56 (0 to 3) and 20 zero bytes @72. The file is page count u32 BE @28 pages long, which
// holds only when the count is not 0 and the change counter u32@24 equals version-valid-for
// u32@92 (an older writer leaves the count stale). Otherwise the length is not known: the file is
// kept, incomplete, to the next cluster that starts a file (or the input's end), in whole pages.
#include <algorithm>
#include <cstring>

#include "carve_formats.h"

namespace {

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint32_t PageSize(const uint8_t* b) {
  uint32_t v = static_cast<uint32_t>((b[16] << 8) | b[17]);
  if (v == 1) return 65536;
  if (v < 512 || v > 32768 || (v & (v - 1)) != 0) return 0;
  return v;
}

bool SqliteHeader(const uint8_t* b, size_t Size) {
  if (Size < 100 || memcmp(b, "SQLite format 3\0", 16) != 0 || PageSize(b) == 0) return false;
  if (b[18] < 1 || b[18] > 2 || b[19] < 1 || b[19] > 2) return false;
  if (b[21] != 64 || b[22] != 32 || b[23] != 32) return false;
  if (Be32(b + 44) > 4 || Be32(b + 56) > 3) return false;
  for (int i = 72; i < 92; ++i)
    if (b[i] != 0) return false;
  // Page 1's b-tree page (after the header): a table or index page, interior or leaf.
  uint8_t Type = b[100];
  return Type == 2 || Type == 5 || Type == 10 || Type == 13;
}

TCarveMeasure SqliteMeasure(TCarveInput& In) {
  TCarveMeasure m;
  uint8_t h[101];
  if (!In.Read(0, h, sizeof(h)) || !SqliteHeader(h, sizeof(h))) return m;
  uint64_t Page = PageSize(h), Pages = Be32(h + 28);
  m.Found = true;
  if (Pages != 0 && Be32(h + 24) == Be32(h + 92)) {
    uint64_t Length = Pages * Page;
    if (Length <= In.Size() && Length <= SqliteFormat.MaxSize) {
      m.Complete = true;
      m.Length = Length;
      m.End = TCarveEnd::SizeField;
    } else {
      m.Complete = false;
      m.Length = In.Size();
      m.End = TCarveEnd::MaxSize;
    }
    return m;
  }
  // A stale count: keep whole pages up to the next file's start.
  uint64_t Cluster = In.ClusterBytes() ? In.ClusterBytes() : 512, Until = In.Size();
  for (uint64_t At = Cluster; At < In.Size(); At += Cluster)
    if (In.StartsFile(At)) {
      Until = At;
      break;
    }
  m.Complete = false;
  m.Length = std::max<uint64_t>(Page, Until / Page * Page);
  if (m.Length > In.Size()) m.Length = In.Size();
  m.End = TCarveEnd::MaxSize;
  return m;
}

}  // namespace

const TCarveFormat SqliteFormat = {"sqlite", 16ull << 30, true, SqliteHeader, SqliteMeasure};
