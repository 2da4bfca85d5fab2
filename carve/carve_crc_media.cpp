#include "carve_crc_media.h"

namespace {

struct TTables {
  uint32_t Crc32[256];
  uint16_t Crc16[256];
  uint8_t Crc8[256];
  TTables() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c32 = n << 24;
      uint16_t c16 = static_cast<uint16_t>(n << 8);
      uint8_t c8 = static_cast<uint8_t>(n);
      for (int k = 0; k < 8; ++k) {
        c32 = (c32 & 0x80000000u) ? (c32 << 1) ^ 0x04C11DB7u : c32 << 1;
        c16 = static_cast<uint16_t>((c16 & 0x8000u) ? (c16 << 1) ^ 0x8005u : c16 << 1);
        c8 = static_cast<uint8_t>((c8 & 0x80u) ? (c8 << 1) ^ 0x07u : c8 << 1);
      }
      Crc32[n] = c32;
      Crc16[n] = c16;
      Crc8[n] = c8;
    }
  }
};

const TTables& Tables() {
  static const TTables t;
  return t;
}

// Clusters looked at for another file's start after a box or element that runs past the candidate.
constexpr uint64_t CutClusters = 1u << 16;

}  // namespace

uint32_t CarveOggCrc(uint32_t Crc, const uint8_t* Bytes, size_t Count) {
  const TTables& t = Tables();
  for (size_t i = 0; i < Count; ++i) Crc = (Crc << 8) ^ t.Crc32[((Crc >> 24) ^ Bytes[i]) & 0xFF];
  return Crc;
}

uint8_t CarveCrc8(uint8_t Crc, const uint8_t* Bytes, size_t Count) {
  const TTables& t = Tables();
  for (size_t i = 0; i < Count; ++i) Crc = t.Crc8[Crc ^ Bytes[i]];
  return Crc;
}

const uint16_t* const CarveCrc16Table = Tables().Crc16;

uint16_t CarveCrc16(uint16_t Crc, const uint8_t* Bytes, size_t Count) {
  const TTables& t = Tables();
  for (size_t i = 0; i < Count; ++i) Crc = static_cast<uint16_t>((Crc << 8) ^ t.Crc16[((Crc >> 8) ^ Bytes[i]) & 0xFF]);
  return Crc;
}

bool CarveDosTimeFromUnix(int64_t Seconds, uint16_t& Date, uint16_t& Time) {
  Date = Time = 0;
  // 1980-01-01 to 2107-12-31 only; the days to a civil date by the usual era arithmetic.
  if (Seconds < 315532800 || Seconds > 4354819199LL) return false;
  int64_t Days = Seconds / 86400, Rest = Seconds % 86400;
  Days += 719468;
  const int64_t Era = Days / 146097;
  const int64_t DayOfEra = Days - Era * 146097;
  const int64_t YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const int64_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const int64_t MonthIndex = (5 * DayOfYear + 2) / 153;
  const int Day = static_cast<int>(DayOfYear - (153 * MonthIndex + 2) / 5 + 1);
  const int Month = static_cast<int>(MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9);
  const int Year = static_cast<int>(YearOfEra + Era * 400 + (Month <= 2 ? 1 : 0));
  return CarveDosTime(Year, Month, Day, static_cast<int>(Rest / 3600), static_cast<int>(Rest / 60 % 60),
                      static_cast<int>(Rest % 60), Date, Time);
}

uint64_t CarveCutEnd(TCarveInput& Input, uint64_t From) {
  const uint64_t Size = Input.Size();
  const uint64_t Cluster = Input.ClusterBytes();
  if (Cluster == 0 || From >= Size) return Size;
  uint64_t At = (From / Cluster + 1) * Cluster;
  for (uint64_t n = 0; n < CutClusters && At < Size; ++n, At += Cluster)
    if (Input.StartsFile(At)) return At;
  return Size;
}
