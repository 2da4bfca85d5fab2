// The "CLUSTERMAP" control: a grid of 10-pixel squares on a 12-pixel pitch, one per cluster of
// an entry, blue where the cluster is free and red where existing data now holds it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "../engine/property_page.h"

// Per-window data, kept in the window property "SELF_".
struct TMapData {
  HFONT Font = nullptr;
  TClusterMap* Map = nullptr;  // the page's map, not copied
  HIMAGELIST Images = nullptr;  // the page's squares, not owned
  int32_t ScrollPos = 0;
  int32_t ScrollMax = 0;
};

// WParam: the image list the squares are drawn from (0 free, 1 used), owned by the page.
constexpr UINT MapSetImages = WM_USER + 1;

constexpr int MapPitch = 12;      // pixels from one square to the next
constexpr int MapLineStep = 12;   // scroll line
constexpr int MapPageStep = 30;   // scroll page

LRESULT CALLBACK ClusterMapProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
// Resets the scroll position and sets the vertical range for Data's map.
void SetupMapScroll(HWND Window, TMapData& Data);
// The image a cell shows (0 free, 1 used) for Map's Kind.
int CellImage(const TClusterMap& Map, uint32_t Index);
