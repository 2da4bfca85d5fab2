// What the audio and video formats share: the CRCs their pages and frames carry (Ogg's CRC-32,
// FLAC's CRC-8 and CRC-16: all MSB first, initial value 0, no final XOR, unlike zlib's CRC-32),
// a time in seconds since an epoch as a DOS date and time, and where a file whose stored length
// runs past the candidate's bytes honestly ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carve_format.h"

// CRC-32 with polynomial 04C11DB7, not reflected, starting from Crc (0 for a new page).
uint32_t CarveOggCrc(uint32_t Crc, const uint8_t* Bytes, size_t Count);
// CRC-8 with polynomial 07 and CRC-16 with polynomial 8005, not reflected, starting from Crc.
uint8_t CarveCrc8(uint8_t Crc, const uint8_t* Bytes, size_t Count);
uint16_t CarveCrc16(uint16_t Crc, const uint8_t* Bytes, size_t Count);
// One byte more of the CRC-16, inline: FLAC's frame walk adds its frames byte by byte.
extern const uint16_t* const CarveCrc16Table;
inline uint16_t CarveCrc16Byte(uint16_t Crc, uint8_t Byte) {
  return static_cast<uint16_t>((Crc << 8) ^ CarveCrc16Table[((Crc >> 8) ^ Byte) & 0xFF]);
}

// Seconds since 1970-01-01 00:00 as a DOS date and time of the same clock; false (both 0) when
// DOS cannot hold it.
bool CarveDosTimeFromUnix(int64_t Seconds, uint16_t& Date, uint16_t& Time);

// Where a file whose last box or element claims more bytes than the candidate has ends: at the
// first cluster after From that starts another file (checked for a bounded number of clusters),
// else at the candidate's end. The bytes up to there are the file's as far as anything can tell.
uint64_t CarveCutEnd(TCarveInput& Input, uint64_t From);
