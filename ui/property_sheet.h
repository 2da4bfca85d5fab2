// The property sheets of a disk and of an entry, with the engines' page fills behind them.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "../engine/file_rec.h"
#include "../engine/file_system.h"
#include "../engine/property_page.h"
#include "dialog.h"

// One properties or open request: the host path and a copy of the entry it names.
struct TProperty {
  std::string Path;
  TFileRec Entry;
};

extern TProperty PropertyTarget;
extern TFileRec* CurrentEntry;  // while an entry's sheet is open: &PropertyTarget.Entry

// The disk's sheet, modal, owned by ParentWindow; nothing when the volume was not recognised.
void ShowDiskProperties(TFileSystem& Engine);
// The entry's sheet, modal: the General page, and the Clusters page when the entry has clusters.
void ShowProperties(TFileSystem& Engine, HWND Owner, TFileRec& Entry);
// Registers the map control's class for Module, once.
void RegisterClusterMapClass(const char* ClassName, HINSTANCE Module);

// A page of a sheet, filled by its engine at WM_INITDIALOG; context help and the dialog look.
class TSheetPage : public TCustomDialog {
 public:
  explicit TSheetPage(TFileSystem& AEngine) : Engine(AEngine) {}
  TFileSystem& Engine;
  TIcon Icon;  // what the page asked the shell for, until the page goes

 protected:
  // What every page does besides its own messages.
  INT_PTR PageDefault(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam);
};

class TDiskPage : public TSheetPage {
 public:
  using TSheetPage::TSheetPage;
  INT_PTR DialogProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) override;
};

// The General page of the entry whose sheet is open.
class TGeneralPage : public TSheetPage {
 public:
  using TSheetPage::TSheetPage;
  INT_PTR DialogProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) override;
};

// The Clusters page: the map control and its legend.
class TClusterPage : public TSheetPage {
 public:
  using TSheetPage::TSheetPage;
  TImageList Images;  // of the legend and the map, for as long as the sheet is open
  INT_PTR DialogProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) override;
};

// The legend and map images (bitmap CLUSTERS of the library).
HIMAGELIST LoadClusterImages();
