// The image-file reader against the bytes of a small file written here, including offsets past
// 4 GiB in a sparse file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "disk/image_volume.h"

namespace {

// A temporary file, removed at the end of the test.
class TTempImage {
 public:
  TTempImage() {
    // mkstemp replaces the X's in place, so Name has to be a writable array. The file exists and
    // is empty afterwards; only its path is kept, since Write and the volume open it by name.
    char Name[] = "/tmp/quenrith_image_XXXXXX";
    const int Fd = mkstemp(Name);
    EXPECT_GE(Fd, 0);
    close(Fd);
    Path = Name;
  }
  ~TTempImage() { std::remove(Path.c_str()); }
  // Writes Bytes at Offset, extending the file (sparse where nothing was written).
  void Write(uint64_t Offset, const std::vector<uint8_t>& Bytes) {
    // "r+b" keeps what earlier calls wrote, so several calls can build one sparse file; "wb" would
    // cut it to nothing each time. It needs the file to exist, which the constructor saw to.
    std::FILE* f = std::fopen(Path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseeko(f, static_cast<off_t>(Offset), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(Bytes.data(), 1, Bytes.size(), f), Bytes.size());
    std::fclose(f);
  }
  std::string Path;
};

std::vector<uint8_t> Pattern(size_t Size, uint8_t Seed) {
  std::vector<uint8_t> v(Size);
  // i * 7 alone repeats every 256 bytes, which would make all 512-byte sectors equal. The i / 251
  // term tells them apart: byte 0 is Seed, byte 512 is Seed + 3584 + 2, which is Seed + 2 in eight
  // bits.
  for (size_t i = 0; i < Size; ++i) v[i] = static_cast<uint8_t>(Seed + i * 7 + i / 251);
  return v;
}

}  // namespace

TEST(ImageVolume, ReadsTheSectorsThatTheFileHolds) {
  TTempImage Image;
  const std::vector<uint8_t> Bytes = Pattern(16 * 512, 3);
  Image.Write(0, Bytes);
  TImageVolume Volume(Image.Path);
  ASSERT_TRUE(Volume.Open());
  // The file is 8192 bytes long. Sector 15 of 512 bytes and the two sectors of 4096 both end
  // exactly there, so the last bytes must still be readable. Sector 1 of 2048 bytes starts at
  // 2048, which shows that the offset scales with the sector size given.
  struct Case {
    uint64_t First;
    uint32_t Count, SectorSize;
  } Cases[] = {{0, 1, 512}, {5, 3, 512}, {15, 1, 512}, {1, 2, 2048}, {0, 2, 4096}};
  for (const Case& c : Cases) {
    std::vector<uint8_t> Buffer(c.Count * c.SectorSize, 0xEE);
    ASSERT_TRUE(Volume.ReadSectors(c.First, c.Count, c.SectorSize, Buffer.data())) << c.First;
    const auto From = Bytes.begin() + static_cast<long>(c.First * c.SectorSize);
    EXPECT_TRUE(std::equal(Buffer.begin(), Buffer.end(), From)) << c.First << " x" << c.Count;
  }
}

TEST(ImageVolume, AReadPastTheEndFailsAndAnEmptyReadSucceeds) {
  TTempImage Image;
  Image.Write(0, Pattern(4 * 512, 9));
  TImageVolume Volume(Image.Path);
  ASSERT_TRUE(Volume.Open());
  std::vector<uint8_t> Buffer(2 * 512);
  // Sectors 3 and 4 cover bytes 1536 to 2559 of a file of 2048, and a partial read must count as a
  // failure.
  EXPECT_FALSE(Volume.ReadSectors(3, 2, 512, Buffer.data())) << "half of it lies beyond the end";
  EXPECT_FALSE(Volume.ReadSectors(4, 1, 512, Buffer.data()));
  // UINT64_MAX / 256 is 2^56 - 1, and 512 times that is 2^65 - 512, which does not fit in 64 bits.
  EXPECT_FALSE(Volume.ReadSectors(UINT64_MAX / 256, 1, 512, Buffer.data())) << "offset overflows 64 bits";
  EXPECT_TRUE(Volume.ReadSectors(3, 1, 512, Buffer.data())) << "the failures leave the file readable";
  // With a count of 0 there is nothing to read, so even a start far past the end succeeds.
  EXPECT_TRUE(Volume.ReadSectors(1000, 0, 512, Buffer.data()));
}

TEST(ImageVolume, SectorsBeyondFourGibibytesAreReadAtTheirOwnOffset) {
  TTempImage Image;
  // Sector 0x800008 of 512 bytes starts at 4 GiB + 4096; a 32-bit product would give 4096.
  const uint64_t Sector = (uint64_t{1} << 32) / 512 + 8;
  // With seeds 1 and 77 the two sectors differ in every byte, so a read that lands on the wrong
  // one cannot pass.
  const std::vector<uint8_t> Low = Pattern(512, 1), High = Pattern(512, 77);
  Image.Write(4096, Low);
  Image.Write(Sector * 512, High);
  TImageVolume Volume(Image.Path);
  ASSERT_TRUE(Volume.Open());
  std::vector<uint8_t> Buffer(512);
  ASSERT_TRUE(Volume.ReadSectors(Sector, 1, 512, Buffer.data()));
  EXPECT_EQ(Buffer, High);
  // Sector 8 is at byte 4096, the place a truncated offset would have hit; going back to it after
  // the high read must work too.
  ASSERT_TRUE(Volume.ReadSectors(8, 1, 512, Buffer.data()));
  EXPECT_EQ(Buffer, Low);
}

TEST(ImageVolume, OpensOnlyWhatExistsAndClosesAgain) {
  TImageVolume Missing("/nonexistent/quenrith.img");
  EXPECT_FALSE(Missing.Open());
  EXPECT_FALSE(Missing.IsOpen());
  uint8_t Sector[512];
  EXPECT_FALSE(Missing.ReadSectors(0, 1, 512, Sector));

  TTempImage Image;
  Image.Write(0, Pattern(512, 5));
  TImageVolume Volume(Image.Path);
  ASSERT_TRUE(Volume.Open());
  ASSERT_TRUE(Volume.Open()) << "opening again reopens";
  EXPECT_TRUE(Volume.IsOpen());
  Volume.Close();
  EXPECT_FALSE(Volume.IsOpen());
  EXPECT_FALSE(Volume.ReadSectors(0, 1, 512, Sector)) << "closed";
}

TEST(ImageVolume, ReadsInOrderGiveTheSameBytesAcrossTheReadAheadAndFailPastTheEnd) {
  // 3 MiB and a half: reads in order run through several read-ahead windows to the image's end.
  TTempImage Image;
  // This makes 6151 sectors, a number that 8, 100 and 2048 do not divide. In steps of 8 the loop
  // stops at sector 6144 with 7 left, so the next read straddles the end; in steps of 1 it starts
  // exactly at the end.
  const size_t Size = 3 * 1024 * 1024 + 512 * 7;
  const std::vector<uint8_t> Bytes = Pattern(Size, 11);
  Image.Write(0, Bytes);
  TImageVolume Volume(Image.Path);
  ASSERT_TRUE(Volume.Open());
  for (uint32_t Count : {1u, 8u, 100u, 2048u}) {
    // The volume stays open between passes, so each new pass begins with a jump back from the end
    // to sector 0.
    uint64_t First = 0;
    std::vector<uint8_t> Buffer(Count * 512);
    while ((First + Count) * 512 <= Size) {
      ASSERT_TRUE(Volume.ReadSectors(First, Count, 512, Buffer.data())) << First << " x" << Count;
      ASSERT_TRUE(std::equal(Buffer.begin(), Buffer.end(), Bytes.begin() + static_cast<long>(First * 512)))
          << First << " x" << Count;
      First += Count;
    }
    EXPECT_EQ(First * 512 + Count * 512 > Size, true);
    EXPECT_FALSE(Volume.ReadSectors(First, Count, 512, Buffer.data())) << "in order, past the end, x" << Count;
    // A read back inside what was read ahead still gives the image's bytes.
    ASSERT_TRUE(Volume.ReadSectors(First - 1, 1, 512, Buffer.data()));
    // Only one sector was asked for, so just the first 512 bytes of Buffer are compared.
    EXPECT_TRUE(std::equal(Buffer.begin(), Buffer.begin() + 512, Bytes.begin() + static_cast<long>((First - 1) * 512)));
  }
}
