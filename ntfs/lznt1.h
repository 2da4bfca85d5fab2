// LZNT1, the compression of NTFS compressed files. A compression unit's stored clusters hold a
// sequence of chunks, each a 16-bit header (bits 0-11: data bytes after the header minus 1;
// bits 12-15: 0xB for a compressed chunk, anything else for a stored one; low 12 bits 0 ends the
// sequence) and up to 4096 bytes of output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Lznt1 {
constexpr size_t ChunkOutput = 4096;
constexpr size_t HeaderSize = 2;
}  // namespace Lznt1

// Bits of a back-reference token taken by the displacement beyond the 4 of the start: the number
// of halvings that bring Position - 1 below 16, Position being the bytes of the chunk produced
// before the token.
int32_t DisplacementBits(int32_t Position);

// Decompresses the chunk at the start of Chunk (ChunkSize bytes readable) into Dest, writing at
// most min(4096, DestCapacity) bytes; returns the bytes produced. A chunk whose data runs past
// ChunkSize is cut there; a token that reaches before the start of the chunk's output ends it.
size_t DecompressChunk(const uint8_t* Chunk, size_t ChunkSize, uint8_t* Dest, size_t DestCapacity);

// Decompresses a unit's stored clusters (Size bytes) into Dest, chunk after chunk, each one's
// output directly after the previous one's, up to the end marker, the end of Source or
// DestCapacity bytes of output. Returns the bytes produced; the rest of Dest is not touched.
size_t DecompressUnit(const uint8_t* Source, size_t Size, uint8_t* Dest, size_t DestCapacity);
