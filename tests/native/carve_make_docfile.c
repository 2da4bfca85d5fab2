/* Writes a compound file through Windows' own structured storage (ole32; run under Wine by
   carve_formats_archive_test.cpp): make-docfile NAME BYTES STREAM... makes NAME with one stream
   per STREAM, the first BYTES long, each next one half as long as the one before. */
#define COBJMACROS
#include <objbase.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  WCHAR Name[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, argv[1], -1, Name, MAX_PATH);
  long Bytes = atol(argv[2]);
  IStorage* Stg;
  if (FAILED(StgCreateDocfile(Name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &Stg))) return 3;
  for (int s = 3; s < argc; ++s, Bytes /= 2) {
    WCHAR Stream[64];
    MultiByteToWideChar(CP_ACP, 0, argv[s], -1, Stream, 64);
    IStream* St;
    if (FAILED(IStorage_CreateStream(Stg, Stream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &St)))
      return 4;
    unsigned char Piece[4096];
    for (long Done = 0; Done < Bytes;) {
      ULONG Count = (ULONG)(Bytes - Done < (long)sizeof(Piece) ? Bytes - Done : (long)sizeof(Piece)), Written;
      for (ULONG i = 0; i < Count; ++i) Piece[i] = (unsigned char)((Done + i) * 7 + s);
      if (FAILED(IStream_Write(St, Piece, Count, &Written)) || Written != Count) return 5;
      Done += Count;
    }
    IStream_Release(St);
  }
  if (FAILED(IStorage_Commit(Stg, STGC_DEFAULT))) return 6;
  IStorage_Release(Stg);
  return 0;
}
