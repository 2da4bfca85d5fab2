#include "run_list.h"

#include "../engine/byte_reader.h"

namespace {

constexpr uint64_t Max63 = 0x7FFFFFFFFFFFFFFFull;

uint64_t ReadUnsigned(const TByteReader& r, size_t At, unsigned Width) {
  uint64_t v = 0;
  for (unsigned i = 0; i < Width; ++i) v |= static_cast<uint64_t>(r.U8(At + i)) << (8 * i);
  return v;
}

int64_t ReadSigned(const TByteReader& r, size_t At, unsigned Width) {
  uint64_t v = ReadUnsigned(r, At, Width);
  if (Width < 8 && (v >> (8 * Width - 1)) & 1) v |= ~0ull << (8 * Width);
  return static_cast<int64_t>(v);
}

}  // namespace

TRunList DecodeRunList(const uint8_t* Bytes, size_t Size, uint64_t VolumeClusters, uint64_t FirstVcn) {
  TRunList List;
  DecodeRunList(Bytes, Size, VolumeClusters, FirstVcn, List);
  return List;
}

void DecodeRunList(const uint8_t* Bytes, size_t Size, uint64_t VolumeClusters, uint64_t FirstVcn, TRunList& List) {
  List.Runs.clear();
  List.Error = TRunListError::None;
  List.OutsideClusters = 0;
  const TByteReader r(Bytes, Bytes != nullptr ? Size : 0);
  int64_t Current = 0;
  uint64_t Vcn = FirstVcn;
  if (Vcn > Max63) {
    List.Error = TRunListError::Overflow;
    return;
  }
  size_t p = 0;
  // Every run takes at least two bytes, so the walk ends within Size / 2 runs.
  while (p < r.Length() && r.U8(p) != 0) {
    const uint8_t Header = r.U8(p);
    const unsigned L = Header & 0x0F, O = Header >> 4;
    if (L > 8 || O > 8) {
      List.Error = TRunListError::FieldTooWide;
      return;
    }
    if (!r.Has(p + 1, L + O)) {
      List.Error = TRunListError::FieldPastEnd;
      return;
    }
    TRun Run;
    Run.Vcn = Vcn;
    Run.Length = ReadUnsigned(r, p + 1, L);
    if (Run.Length == 0) {
      List.Error = TRunListError::ZeroLength;
      return;
    }
    if (Run.Length > Max63 - Vcn) {
      List.Error = TRunListError::Overflow;
      return;
    }
    const int64_t Offset = O == 0 ? 0 : ReadSigned(r, p + 1 + L, O);
    p += 1 + L + O;
    if (Offset == 0) {
      Run.Sparse = true;
    } else {
      int64_t Next;
      if (__builtin_add_overflow(Current, Offset, &Next)) {
        List.Error = TRunListError::Overflow;
        return;
      }
      if (Next < 0) {
        List.Error = TRunListError::NegativeLcn;
        return;
      }
      Current = Next;
      Run.Lcn = static_cast<uint64_t>(Current);
      if (Run.Lcn >= VolumeClusters) Run.Outside = Run.Length;
      else if (Run.Length > VolumeClusters - Run.Lcn) Run.Outside = Run.Length - (VolumeClusters - Run.Lcn);
      List.OutsideClusters += Run.Outside;  // bounded by the stream's 63-bit cluster count
    }
    Vcn += Run.Length;
    List.Runs.push_back(Run);
  }
}

const TRun* FindRun(const TRunList& List, uint64_t Vcn) {
  // Runs are in VCN order: a binary search finds the last one starting at or before Vcn.
  size_t Lo = 0, Hi = List.Runs.size();
  while (Lo < Hi) {
    const size_t Mid = Lo + (Hi - Lo) / 2;
    if (List.Runs[Mid].Vcn <= Vcn) Lo = Mid + 1;
    else Hi = Mid;
  }
  if (Lo == 0) return nullptr;
  const TRun& Run = List.Runs[Lo - 1];
  return Vcn - Run.Vcn < Run.Length ? &Run : nullptr;
}
