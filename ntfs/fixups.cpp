#include "fixups.h"

#include "../engine/byte_reader.h"
#include "ntfs_layout.h"

bool ApplyFixups(uint8_t* Bytes, size_t Size) {
  const TByteReader r(Bytes, Size);
  if (Bytes == nullptr || !r.Has(0, NtfsRecord::UsaCount + 2)) return false;
  const uint32_t Magic = r.U32(NtfsRecord::Signature);
  if (Magic != NtfsRecord::FileMagic && Magic != NtfsRecord::IndexMagic) return false;
  const size_t Usa = r.U16(NtfsRecord::UsaOffset);
  const size_t Count = r.U16(NtfsRecord::UsaCount);
  // The array sits in the first block, clear of that block's protected word, and covers at
  // least one block, none of them past the record.
  if (Count < 2 || Usa < NtfsRecord::UsaCount + 2 || Usa + Count * 2 > NtfsFixupBlock - 2) return false;
  const size_t Blocks = Count - 1;
  if (Blocks > Size / NtfsFixupBlock) return false;
  const uint16_t Sequence = r.U16(Usa);
  // Check every block before changing any, so a torn record is left as read.
  for (size_t i = 1; i <= Blocks; ++i) {
    const uint16_t Word = r.U16(i * NtfsFixupBlock - 2);
    if (Word != Sequence && Word != r.U16(Usa + 2 * i)) return false;
  }
  for (size_t i = 1; i <= Blocks; ++i) {
    const size_t At = i * NtfsFixupBlock - 2;
    Bytes[At] = Bytes[Usa + 2 * i];
    Bytes[At + 1] = Bytes[Usa + 2 * i + 1];
  }
  return true;
}
