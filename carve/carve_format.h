// What a carving format is: a strict check of a file's first bytes, and a measure that finds the
// file's length from the format's own structure. The scanner offers each candidate as one run of
// bytes, the clusters from its start cluster on; a format reads them only through TCarveInput,
// which never hands out a byte it does not have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The bytes of a candidate: the clusters from its start cluster on, as the scanner strings them.
class TCarveInput {
 public:
  virtual ~TCarveInput() = default;
  // Bytes there are from the candidate's start: bounded by the format's maximum size and by where
  // the free space the scanner strings together ends. No format may assume more.
  virtual uint64_t Size() const = 0;
  // Copies Count bytes from Offset on; false when any of them is at or past Size() or does not
  // read (the buffer's contents are then undefined).
  virtual bool Read(uint64_t Offset, void* Buffer, size_t Count) = 0;
  // The cluster size: candidates start at cluster boundaries, and so do the files after them.
  virtual uint32_t ClusterBytes() const = 0;
  // Whether the cluster at Offset (a multiple of ClusterBytes below Size, above 0) starts a file
  // by the header check of a format of the table, this one included: for formats that end at
  // their last trailer before the next file (PDF), and to see where foreign data begins.
  virtual bool StartsFile(uint64_t Offset) = 0;
};

// How a carved file's end was found.
enum class TCarveEnd : uint8_t {
  SizeField,  // a length the format stores (BMP, RIFF, 7z, SQLite, Matroska segment)
  Walk,       // its structure walked to its last part (chunks, boxes, segments, blocks, pages)
  Trailer,    // a closing mark searched for (PDF %%EOF, bzip2's end of stream)
  MaxSize,    // the format's maximum size or the end of the free space: cut there
};

// A format's answer for one candidate.
struct TCarveMeasure {
  bool Found = false;     // the bytes are a file of this format (the header check alone is not enough)
  bool Complete = false;  // the whole file is there; false: a valid first part, cut where the data stops fitting
  uint64_t Length = 0;    // bytes of the file from the start, at most Input.Size(); > 0 when Found
  TCarveEnd End = TCarveEnd::Walk;
  std::string Extension;  // the subtype the content names (docx, xlsx, odt, mov, heic, ...); empty: the format's own
  uint16_t DosDate = 0, DosTime = 0;  // a time the content keeps (Exif, PDF, ZIP), local as written; 0: none
};

struct TCarveFormat {
  const char* Extension;  // the format's folder and extension: "jpg", "png", "zip", ...
  uint64_t MaxSize;       // no file of it is taken longer
  // Whether a join over clusters now in use can be proved right or wrong by the format (CRCs,
  // offsets): only then does the scanner try to step over such clusters.
  bool CheckedJoin;
  // The strict check of the first bytes (Size >= 512; the rest of the first cluster, up to 4096
  // bytes, when it is there). Cheap: it runs at every free cluster.
  bool (*Header)(const uint8_t* Bytes, size_t Size);
  // Finds the length. Runs only after Header accepted the same start.
  TCarveMeasure (*Measure)(TCarveInput& Input);
};

// Reads through a TCarveInput: fixed-width integers in either byte order; false where the bytes
// are not there.
inline bool CarveU8(TCarveInput& In, uint64_t At, uint8_t& V) { return In.Read(At, &V, 1); }
inline bool CarveU16LE(TCarveInput& In, uint64_t At, uint16_t& V) {
  uint8_t b[2];
  if (!In.Read(At, b, 2)) return false;
  V = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}
inline bool CarveU16BE(TCarveInput& In, uint64_t At, uint16_t& V) {
  uint8_t b[2];
  if (!In.Read(At, b, 2)) return false;
  V = static_cast<uint16_t>((b[0] << 8) | b[1]);
  return true;
}
inline bool CarveU32LE(TCarveInput& In, uint64_t At, uint32_t& V) {
  uint8_t b[4];
  if (!In.Read(At, b, 4)) return false;
  V = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
      (static_cast<uint32_t>(b[3]) << 24);
  return true;
}
inline bool CarveU32BE(TCarveInput& In, uint64_t At, uint32_t& V) {
  uint8_t b[4];
  if (!In.Read(At, b, 4)) return false;
  V = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) | (static_cast<uint32_t>(b[2]) << 8) |
      static_cast<uint32_t>(b[3]);
  return true;
}
inline bool CarveU64LE(TCarveInput& In, uint64_t At, uint64_t& V) {
  uint32_t Lo, Hi;
  if (!CarveU32LE(In, At, Lo) || !CarveU32LE(In, At + 4, Hi)) return false;
  V = Lo | (static_cast<uint64_t>(Hi) << 32);
  return true;
}
inline bool CarveU64BE(TCarveInput& In, uint64_t At, uint64_t& V) {
  uint32_t Hi, Lo;
  if (!CarveU32BE(In, At, Hi) || !CarveU32BE(In, At + 4, Lo)) return false;
  V = Lo | (static_cast<uint64_t>(Hi) << 32);
  return true;
}

// A DOS date and time from a calendar time; false (both 0) when it is not one DOS can hold
// (years 1980 to 2107, a real day, seconds to 59; odd seconds round down).
inline bool CarveDosTime(int Year, int Month, int Day, int Hour, int Minute, int Second, uint16_t& Date,
                         uint16_t& Time) {
  Date = Time = 0;
  static const int Days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Year < 1980 || Year > 2107 || Month < 1 || Month > 12 || Day < 1 || Day > Days[Month - 1]) return false;
  if (Month == 2 && Day == 29 && !((Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0)) return false;
  if (Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59) return false;
  Date = static_cast<uint16_t>(((Year - 1980) << 9) | (Month << 5) | Day);
  Time = static_cast<uint16_t>((Hour << 11) | (Minute << 5) | (Second / 2));
  return true;
}
