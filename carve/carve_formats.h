// The formats the carver knows, one file each (format_*.cpp), and the table the scanner tries
// them in.
#pragma once

#include <cstddef>

#include "carve_format.h"

extern const TCarveFormat JpegFormat;
extern const TCarveFormat PngFormat;
extern const TCarveFormat GifFormat;
extern const TCarveFormat BmpFormat;
extern const TCarveFormat TiffFormat;
extern const TCarveFormat RiffFormat;  // WAV, AVI, WebP
extern const TCarveFormat PdfFormat;
extern const TCarveFormat ZipFormat;   // and the Office Open XML and OpenDocument files
extern const TCarveFormat OleFormat;   // doc, xls, ppt, msg
extern const TCarveFormat RarFormat;
extern const TCarveFormat SevenZipFormat;
extern const TCarveFormat GzipFormat;
extern const TCarveFormat Bzip2Format;
extern const TCarveFormat SqliteFormat;
extern const TCarveFormat PeFormat;
extern const TCarveFormat Mp3Format;
extern const TCarveFormat IsoMediaFormat;  // MP4, MOV, 3GP, HEIC
extern const TCarveFormat FlacFormat;
extern const TCarveFormat OggFormat;
extern const TCarveFormat MatroskaFormat;  // MKV, WebM

struct TCarveFormatTable {
  const TCarveFormat* const* Formats;
  size_t Count;
};
// Every format, in the order their header checks are tried at a cluster.
TCarveFormatTable CarveFormats();
