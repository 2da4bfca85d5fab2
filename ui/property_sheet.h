// The property sheets of a disk and of an entry, with the engines' page fills behind them.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "../engine/file_rec.h"
#include "../engine/file_system.h"
#include "../engine/property_page.h"

// One properties or open request: the host path and a copy of the entry it names.
struct TProperty {
  std::string Path;
  TFileRec Entry;
};

extern TProperty PropertyTarget;

// The disk's sheet, modal, owned by ParentWindow; nothing when the volume was not recognised.
void ShowDiskProperties(TFileSystem& Engine);
// The entry's sheet, modal: the General page, and the Clusters page when the entry has clusters.
void ShowProperties(TFileSystem& Engine, HWND Owner, TFileRec& Entry);
// Registers the map control's class for Module, once.
void RegisterClusterMapClass(const char* ClassName, HINSTANCE Module);

// The page procedures; the disk page's lParam is its engine, an entry page's the entry's sheet.
INT_PTR CALLBACK DiskPageProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam);
INT_PTR CALLBACK GeneralPageProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam);
INT_PTR CALLBACK ClusterPageProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam);

// The legend and map images of the open entry sheet (bitmap CLUSTERS of the library).
extern HIMAGELIST ClusterImages;
HIMAGELIST LoadClusterImages();
