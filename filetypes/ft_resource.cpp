#include "ft_resource.h"

#include "ft_checker.h"

void CreateFileTypeChecker(HMODULE Module) {
  FileTypeChecker = std::make_unique<TFTChecker>();
  HRSRC Info = FindResourceA(Module, "FTP", MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (Info == nullptr) return;
  HGLOBAL Handle = LoadResource(Module, Info);
  if (Handle == nullptr) return;
  const void* Data = LockResource(Handle);
  if (Data == nullptr) return;
  FileTypeChecker->LoadTable(Data, SizeofResource(Module, Info));
}

void FreeFileTypeChecker() { FileTypeChecker.reset(); }
