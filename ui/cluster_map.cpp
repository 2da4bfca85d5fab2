#include "cluster_map.h"

#include <algorithm>

#include "handles.h"
#include "../settings/wide_text.h"

namespace {

const char* const SelfProperty = "SELF_";

TMapData* DataOf(HWND Window) { return static_cast<TMapData*>(GetPropA(Window, SelfProperty)); }

void Draw(HWND Window, HDC DC, const TMapData& Data) {
  const TSelection Font(DC, Data.Font);
  RECT Client;
  GetClientRect(Window, &Client);
  FillRect(DC, &Client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const TClusterMap* Map = Data.Map;
  if (Map == nullptr || Map->Kind == TMapKind::None || Map->Count == 0) {
    if (Map != nullptr && !Map->Text.empty()) {
      SetBkMode(DC, TRANSPARENT);
      const std::wstring Text = Utf8ToWide(Map->Text);
      DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &Client,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  } else if (Data.Images != nullptr) {
    // Only the rows that meet the client area (and two more) are drawn, however long the map.
    const int64_t Cols = std::max<int64_t>(1, Client.right / MapPitch);
    const int64_t FirstRow = Data.ScrollPos / MapPitch;
    int y = static_cast<int>(2 - Data.ScrollPos + FirstRow * MapPitch);
    const int64_t First = FirstRow * Cols;
    const int64_t Last = std::min<int64_t>((Client.bottom / MapPitch + 2) * Cols + First - 1, int64_t{Map->Count} - 1);
    int Col = 0;
    for (int64_t i = First; i <= Last; ++i) {
      ImageList_Draw(Data.Images, CellImage(*Map, static_cast<uint32_t>(i)), DC, Col * MapPitch + 2, y, ILD_NORMAL);
      if (++Col > Cols - 1) {
        Col = 0;
        y += MapPitch;
      }
    }
  }
}

void Paint(HWND Window, TMapData& Data) {
  PAINTSTRUCT Ps;
  HDC DC = BeginPaint(Window, &Ps);
  Draw(Window, DC, Data);
  EndPaint(Window, &Ps);
}

void Scroll(HWND Window, TMapData& Data, WPARAM WParam) {
  const int32_t Old = Data.ScrollPos;
  int32_t New = Old;
  switch (LOWORD(WParam)) {
    case SB_LINEUP: New -= MapLineStep; break;
    case SB_LINEDOWN: New += MapLineStep; break;
    case SB_PAGEUP: New -= MapPageStep; break;
    case SB_PAGEDOWN: New += MapPageStep; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: New = HIWORD(WParam); break;
    default: break;
  }
  if (New > Data.ScrollMax) New = Data.ScrollMax;
  if (New < 0) New = 0;
  Data.ScrollPos = New;
  SetScrollPos(Window, SB_VERT, New, TRUE);
  ScrollWindow(Window, 0, Old - New, nullptr, nullptr);
}

}  // namespace

int CellImage(const TClusterMap& Map, uint32_t Index) {
  switch (Map.Kind) {
    case TMapKind::AllFree: return 0;
    case TMapKind::AllUsed: return 1;
    case TMapKind::FirstUsed: return Index == 0 ? 1 : 0;
    default: return Map.Usage != nullptr ? Map.Usage->GetBit(Index) : 0;
  }
}

void SetupMapScroll(HWND Window, TMapData& Data) {
  Data.ScrollPos = 0;
  Data.ScrollMax = 0;
  SCROLLINFO Info = {};
  Info.cbSize = sizeof(Info);
  Info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (Data.Map != nullptr && Data.Map->Kind != TMapKind::None) {
    RECT Client;
    GetClientRect(Window, &Client);
    const int64_t Height = Client.bottom;
    // The map's width in cells at the template's size, without and with the scroll bar.
    const int64_t PerRow = int64_t{Data.Map->Count} > (Height / MapPitch) * 24 ? 23 : 24;
    const int64_t Total = (Data.Map->Count / PerRow + 1) * MapPitch + 1;
    Data.ScrollMax = static_cast<int32_t>(Total - Height + 2);
    Info.nMax = static_cast<int>(Total);
    Info.nPage = static_cast<UINT>(Height);
  }
  SetScrollInfo(Window, SB_VERT, &Info, FALSE);
}

LRESULT CALLBACK ClusterMapProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_CREATE:
      SetPropA(Window, SelfProperty, new TMapData());
      break;
    case WM_DESTROY:
      delete DataOf(Window);
      RemovePropA(Window, SelfProperty);
      break;
    case WM_SETFONT:
      if (TMapData* Data = DataOf(Window)) Data->Font = reinterpret_cast<HFONT>(WParam);
      break;
    case MapSetImages:
      if (TMapData* Data = DataOf(Window)) {
        Data->Images = reinterpret_cast<HIMAGELIST>(WParam);
        InvalidateRect(Window, nullptr, TRUE);
      }
      return 0;
    case WM_SETTEXT:
      // LParam is the map record here, not a text: the default procedure must not see it.
      if (TMapData* Data = DataOf(Window)) {
        Data->Map = reinterpret_cast<TClusterMap*>(LParam);
        SetupMapScroll(Window, *Data);
        InvalidateRect(Window, nullptr, TRUE);
      }
      return TRUE;
    case WM_PAINT:
      if (TMapData* Data = DataOf(Window)) {
        Paint(Window, *Data);
        return 0;
      }
      break;
    case WM_VSCROLL:
      if (TMapData* Data = DataOf(Window)) Scroll(Window, *Data, WParam);
      break;
    default:
      break;
  }
  return DefWindowProcA(Window, Msg, WParam, LParam);
}

void RegisterClusterMapClass(const char* ClassName, HINSTANCE Module) {
  WNDCLASSA Class;
  if (GetClassInfoA(Module, ClassName, &Class)) return;
  Class = {};
  Class.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_CLASSDC;
  Class.lpfnWndProc = ClusterMapProc;
  Class.hInstance = Module;
  Class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  Class.lpszClassName = ClassName;
  RegisterClassA(&Class);
}
