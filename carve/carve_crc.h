// CRC-32 as PNG, ZIP, gzip, 7z and RAR keep it: the reflected polynomial 0xEDB88320, register
// started at all ones and inverted at the end. CarveCrc32(Data, Size, 0) is the CRC of Data;
// passing a previous result as Seed continues it over more bytes, so that
// CarveCrc32(B, m, CarveCrc32(A, n, 0)) is the CRC of A followed by B (zlib's crc32 semantics).
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t CarveCrc32(const uint8_t* Data, size_t Size, uint32_t Seed);
