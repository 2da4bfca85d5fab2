// The update sequence that protects FILE and INDX records: the last word of every block of a
// record is replaced on disk by the sequence value, and the original words are kept in the
// update-sequence array. Undoing it also shows whether every block was written whole.
#pragma once

#include <cstddef>
#include <cstdint>

// Restores the last word of each BytesPerSector-sized block of the Size-byte record in Bytes.
// False, with the record left as it was, when the signature is neither "FILE" nor "INDX", the
// array does not lie inside the record, its blocks reach past the record, or a block's last
// word equals neither the sequence value nor its saved word. A record already restored passes
// unchanged.
bool ApplyFixups(uint8_t* Bytes, size_t Size, uint32_t BytesPerSector);
