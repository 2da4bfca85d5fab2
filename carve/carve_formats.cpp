#include "carve_formats.h"

namespace {

// Tried in this order at each free cluster; the first whose header check and measure accept the
// bytes takes them.
const TCarveFormat* const Table[] = {
    &JpegFormat, &PngFormat, &GifFormat, &BmpFormat, &TiffFormat, &RiffFormat, &PdfFormat,
    &ZipFormat, &OleFormat, &RarFormat, &SevenZipFormat, &GzipFormat, &Bzip2Format, &SqliteFormat, &PeFormat,
    &Mp3Format, &IsoMediaFormat, &FlacFormat, &OggFormat, &MatroskaFormat,
};

}  // namespace

TCarveFormatTable CarveFormats() {
  return {Table, sizeof(Table) / sizeof(Table[0])};
}
