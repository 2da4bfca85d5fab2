// Fuzzes the partition table reader: the input is the disk, its first byte choosing how many
// sectors more the disk claims than the input holds (reads there fail, as on a short image). The
// chain of extended records, both GPT headers and their entry arrays are all read from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "disk/partition_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const uint64_t Claimed = Size - 1 + static_cast<uint64_t>(Data[0] & 0x0F) * DiskSectorBytes;
  const uint8_t* Disk = Data + 1;
  const size_t DiskSize = Size - 1;
  const auto Read = [&](uint64_t Offset, size_t Bytes, void* Buffer) {
    if (Offset > DiskSize || Bytes > DiskSize - Offset) return false;
    memcpy(Buffer, Disk + Offset, Bytes);
    return true;
  };
  const TPartitionTable Table = ReadPartitionTable(Read, Claimed);
  if (Table.Scheme == TPartitionScheme::None && !Table.Partitions.empty()) abort();
  for (size_t i = 0; i < Table.Partitions.size(); ++i) {
    const TPartition& p = Table.Partitions[i];
    if (p.Number != i + 1 || p.Type.empty()) abort();
    if (p.Start < DiskSize) (void)FileSystemOfBootSector(TByteReader(Disk + p.Start, DiskSize - p.Start));
  }
  return 0;
}
