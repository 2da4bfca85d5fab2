// TIFF structure reading; every offset is checked against the view's limit.
#include "carve_tiff.h"

#include <cstring>

bool TTiffView::Bytes(uint64_t At, void* Buffer, size_t Count) const {
  if (At > Limit || Count > Limit - At) return false;
  return Input->Read(Base + At, Buffer, Count);
}

bool TTiffView::U16(uint64_t At, uint16_t& V) const {
  uint8_t b[2];
  if (!Bytes(At, b, 2)) return false;
  V = Motorola ? static_cast<uint16_t>((b[0] << 8) | b[1]) : static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool TTiffView::U32(uint64_t At, uint32_t& V) const {
  uint8_t b[4];
  if (!Bytes(At, b, 4)) return false;
  V = 0;
  for (int i = 0; i < 4; ++i) V |= static_cast<uint32_t>(b[i]) << (Motorola ? 8 * (3 - i) : 8 * i);
  return true;
}

bool TTiffView::U64(uint64_t At, uint64_t& V) const {
  uint8_t b[8];
  if (!Bytes(At, b, 8)) return false;
  V = 0;
  for (int i = 0; i < 8; ++i) V |= static_cast<uint64_t>(b[i]) << (Motorola ? 8 * (7 - i) : 8 * i);
  return true;
}

bool TTiffView::Offset(uint64_t At, uint64_t& V) const {
  if (Big) return U64(At, V);
  uint32_t v32;
  if (!U32(At, v32)) return false;
  V = v32;
  return true;
}

bool TiffOpen(TCarveInput& Input, uint64_t Base, uint64_t Limit, TTiffView& View, uint64_t& FirstIfd) {
  View = TTiffView();
  View.Input = &Input;
  View.Base = Base;
  View.Limit = Limit;
  uint8_t b[2];
  if (!View.Bytes(0, b, 2)) return false;
  if (b[0] == 'I' && b[1] == 'I')
    View.Motorola = false;
  else if (b[0] == 'M' && b[1] == 'M')
    View.Motorola = true;
  else
    return false;
  uint16_t Magic;
  if (!View.U16(2, Magic)) return false;
  if (Magic == 42) {
    uint32_t First;
    if (!View.U32(4, First) || First < 8) return false;
    FirstIfd = First;
    return true;
  }
  if (Magic != 43) return false;
  uint16_t OffsetSize, Zero;
  if (!View.U16(4, OffsetSize) || !View.U16(6, Zero) || OffsetSize != 8 || Zero != 0) return false;
  View.Big = true;
  if (!View.U64(8, FirstIfd) || FirstIfd < 16) return false;
  return true;
}

uint64_t TiffTypeSize(uint16_t Type, bool Big) {
  switch (Type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    case 16: case 17: case 18: return Big ? 8 : 0;
    default: return 0;
  }
}

bool TiffEntry(const TTiffView& View, uint64_t At, TTiffEntry& Entry) {
  Entry = TTiffEntry();
  if (!View.U16(At, Entry.Tag) || !View.U16(At + 2, Entry.Type)) return false;
  uint64_t FieldAt = At + (View.Big ? 12 : 8);
  if (View.Big) {
    if (!View.U64(At + 4, Entry.Count)) return false;
  } else {
    uint32_t c;
    if (!View.U32(At + 4, c)) return false;
    Entry.Count = c;
  }
  uint64_t Size = TiffTypeSize(Entry.Type, View.Big);
  Entry.KnownType = Size != 0;
  if (Size == 0) return true;
  if (Entry.Count > (UINT64_MAX / 16)) return false;
  Entry.Bytes = Entry.Count * Size;
  uint64_t InlineBytes = View.Big ? 8 : 4;
  if (Entry.Bytes <= InlineBytes) {
    Entry.Inline = true;
    Entry.ValueAt = FieldAt;
    return true;
  }
  Entry.Inline = false;
  return View.Offset(FieldAt, Entry.ValueAt);
}

bool TiffInteger(const TTiffView& View, const TTiffEntry& Entry, uint64_t Index, uint64_t& V) {
  if (Index >= Entry.Count) return false;
  uint64_t Size = TiffTypeSize(Entry.Type, View.Big);
  uint64_t At = Entry.ValueAt + Index * Size;
  switch (Entry.Type) {
    case 1: {
      uint8_t b;
      if (!View.Bytes(At, &b, 1)) return false;
      V = b;
      return true;
    }
    case 3: {
      uint16_t s;
      if (!View.U16(At, s)) return false;
      V = s;
      return true;
    }
    case 4: case 13: {
      uint32_t l;
      if (!View.U32(At, l)) return false;
      V = l;
      return true;
    }
    case 16: case 18:
      return View.Big && View.U64(At, V);
    default:
      return false;
  }
}

bool TiffFind(const TTiffView& View, uint64_t Ifd, uint16_t Tag, TTiffEntry& Entry) {
  uint64_t Count;
  if (View.Big) {
    if (!View.U64(Ifd, Count)) return false;
  } else {
    uint16_t c;
    if (!View.U16(Ifd, c)) return false;
    Count = c;
  }
  if (Count > 4096) return false;
  for (uint64_t i = 0; i < Count; ++i) {
    if (!TiffEntry(View, Ifd + View.CountBytes() + i * View.EntryBytes(), Entry)) return false;
    if (Entry.Tag == Tag) return Entry.KnownType;
    if (Entry.Tag > Tag) return false;  // tags are sorted
  }
  return false;
}

bool TiffDosTime(const TTiffView& View, const TTiffEntry& Entry, uint16_t& Date, uint16_t& Time) {
  Date = Time = 0;
  if (Entry.Type != 2 || Entry.Count < 19) return false;
  char t[19];
  if (!View.Bytes(Entry.ValueAt, t, sizeof t)) return false;
  static const char Shape[] = "dddd:dd:dd dd:dd:dd";
  for (int i = 0; i < 19; ++i) {
    if (Shape[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != Shape[i]) return false;
  }
  auto N = [&t](int At, int Digits) {
    int v = 0;
    for (int i = 0; i < Digits; ++i) v = v * 10 + (t[At + i] - '0');
    return v;
  };
  return CarveDosTime(N(0, 4), N(5, 2), N(8, 2), N(11, 2), N(14, 2), N(17, 2), Date, Time);
}

bool TiffPhotoTime(const TTiffView& View, uint64_t Ifd0, uint16_t& Date, uint16_t& Time) {
  Date = Time = 0;
  TTiffEntry e;
  uint64_t ExifIfd;
  if (TiffFind(View, Ifd0, 0x8769, e) && TiffInteger(View, e, 0, ExifIfd) && ExifIfd >= 8 &&
      TiffFind(View, ExifIfd, 0x9003, e) && TiffDosTime(View, e, Date, Time))
    return true;
  return TiffFind(View, Ifd0, 0x0132, e) && TiffDosTime(View, e, Date, Time);
}
