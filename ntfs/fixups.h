// The update sequence that protects FILE and INDX records: the last word of every 512-byte
// block of a record is replaced on disk by the sequence value, and the original words are kept
// in the update-sequence array. The blocks are 512 bytes whatever the volume's sector size (a
// 4096-byte record carries nine words, on 4096-byte sectors too). Undoing it also shows whether
// every block was written whole.
#pragma once

#include <cstddef>
#include <cstdint>

// The block the update sequence protects, on every NTFS volume.
constexpr size_t NtfsFixupBlock = 512;

// Restores the last word of each 512-byte block of the Size-byte record in Bytes. False, with
// the record left as it was, when the signature is neither "FILE" nor "INDX", the array does
// not lie inside the first block, its blocks reach past the record, or a block's last word
// equals neither the sequence value nor its saved word. A record already restored passes
// unchanged.
bool ApplyFixups(uint8_t* Bytes, size_t Size);
