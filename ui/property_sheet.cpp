#include "property_sheet.h"

#include <shellapi.h>

#include "../disk/media_names.h"
#include "../disk/vwin32.h"
#include "../settings/language.h"
#include "../settings/text_ids.h"
#include "cluster_map.h"
#include "dialog.h"
#include "ui_host.h"

TProperty PropertyTarget;
HIMAGELIST ClusterImages = nullptr;

namespace {

// A page window as the engines' fills see it.
class TWin32Page : public TPropertyPage {
 public:
  explicit TWin32Page(HWND APage) : Page(APage) {}
  void SetText(int Id, const std::string& Text) override { SetDlgItemTextA(Page, Id, Text.c_str()); }
  void Check(int Id, bool On) override { CheckDlgButton(Page, Id, On ? BST_CHECKED : BST_UNCHECKED); }
  void Hide(int Id) override { ShowWindow(GetDlgItem(Page, Id), SW_HIDE); }
  void SetShellIcon(int IconId, int TypeId, const std::string& Path, uint8_t Attributes) override {
    SHFILEINFOA Info = {};
    // Only the bits that mean the same to the shell; 0x40 and 0x80 are the engines' own.
    const DWORD ShellAttributes = Attributes & (AttrReadOnly | AttrHidden | AttrSystem | AttrFolder | AttrArchive);
    if (!SHGetFileInfoA(Path.c_str(), ShellAttributes, &Info, sizeof(Info),
                        SHGFI_ICON | SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
      return;
    HICON Old = reinterpret_cast<HICON>(SendDlgItemMessageA(Page, IconId, STM_SETICON, reinterpret_cast<WPARAM>(Info.hIcon), 0));
    if (Old != nullptr) DestroyIcon(Old);
    if (TypeId != 0) SetDlgItemTextA(Page, TypeId, Info.szTypeName);
  }
  void HandClusterMap(int Id) override {
    SendDlgItemMessageA(Page, Id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&ClusterMap));
  }
  bool VolumeInformation(const std::string& Root, std::string& Label, uint32_t& Serial) override {
    char Name[MAX_PATH + 1] = {};
    DWORD Number = 0, Longest = 0, Flags = 0;
    if (!GetVolumeInformationA(Root.c_str(), Name, sizeof(Name), &Number, &Longest, &Flags, nullptr, 0)) return false;
    Label = Name;
    Serial = Number;
    return true;
  }
  bool DriveGeometry(TFileSystem& Engine, uint32_t& Cylinders, int& MediaTextId) override {
    TDriveGeometry Geometry;
    if (Engine.Volume == nullptr || !QueryDriveGeometry(*Engine.Volume, Geometry)) return false;
    Cylinders = Geometry.Cylinders;
    MediaTextId = Geometry.MediaTextId;
    return true;
  }
  bool DeviceParameters(uint8_t DriveNumber, uint32_t& Cylinders, int& MediaTextId) override {
    TDeviceParams Params = {};
    if (!VWin32GetDeviceParams(DriveNumber, Params.Bytes, DeviceParams::ClassicSize)) return false;
    Cylinders = Params.Word(DeviceParams::Cylinders);
    MediaTextId = DosDeviceTypeNameId(Params.Byte(DeviceParams::DeviceType));
    return true;
  }

 private:
  HWND Page;
};

TFileSystem* PageEngine(LPARAM LParam) {
  return reinterpret_cast<TFileSystem*>(reinterpret_cast<const PROPSHEETPAGEA*>(LParam)->lParam);
}

// The icon a page asked the shell for belongs to the page.
void FreePageIcon(HWND Page) {
  HICON Icon = reinterpret_cast<HICON>(SendDlgItemMessageA(Page, IDC_DISK_ICON, STM_GETICON, 0, 0));
  if (Icon != nullptr) DestroyIcon(Icon);
}

// What every page does besides its own messages: context help, its icon freed, the dialog look.
INT_PTR PageDefault(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_HELP) {
    ShowContextHelp(reinterpret_cast<const HELPINFO*>(LParam));
    return TRUE;
  }
  if (Msg == WM_DESTROY) FreePageIcon(Page);
  return DialogLookProc(Page, Msg, WParam, LParam);
}

PROPSHEETPAGEA MakePage(TFileSystem& Engine, const std::string& Template, DLGPROC Procedure) {
  PROPSHEETPAGEA Page = {};
  Page.dwSize = sizeof(Page);
  Page.dwFlags = PSP_DEFAULT;
  Page.hInstance = LanguageModule;
  Page.pszTemplate = Template.c_str();
  Page.pfnDlgProc = Procedure;
  Page.lParam = reinterpret_cast<LPARAM>(&Engine);
  return Page;
}

PROPSHEETHEADERA MakeSheet(HWND Owner, const std::string& Caption, const PROPSHEETPAGEA* Pages, UINT Count) {
  PROPSHEETHEADERA Sheet = {};
  Sheet.dwSize = sizeof(Sheet);
  Sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_USEICONID;
  Sheet.hwndParent = Owner;
  Sheet.hInstance = LanguageModule;
  Sheet.pszIcon = "MAINICON";
  Sheet.pszCaption = Caption.c_str();
  Sheet.nPages = Count;
  Sheet.nStartPage = 0;
  Sheet.ppsp = Pages;
  return Sheet;
}

}  // namespace

HIMAGELIST LoadClusterImages() {
  return ImageList_LoadImageA(LibraryModule, "Clusters", 10, 2, CLR_NONE, IMAGE_BITMAP, 0);
}

INT_PTR CALLBACK DiskPageProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_INITDIALOG) {
    TWin32Page Target(Page);
    PageEngine(LParam)->FillDiskPage(Target);
  }
  return PageDefault(Page, Msg, WParam, LParam);
}

INT_PTR CALLBACK GeneralPageProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_INITDIALOG) {
    TWin32Page Target(Page);
    PageEngine(LParam)->FillEntryPage(Target);
  } else if (Msg == WM_DRAWITEM) {
    // The status is always red.
    const auto* Item = reinterpret_cast<const DRAWITEMSTRUCT*>(LParam);
    if (Item != nullptr && Item->CtlID == IDC_ENTRY_STATUS) SetTextColor(Item->hDC, RGB(255, 0, 0));
  }
  return PageDefault(Page, Msg, WParam, LParam);
}

INT_PTR CALLBACK ClusterPageProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_INITDIALOG) {
    TWin32Page Target(Page);
    PageEngine(LParam)->FillClusterPage(Target);
  } else if (Msg == WM_DRAWITEM) {
    const auto* Item = reinterpret_cast<const DRAWITEMSTRUCT*>(LParam);
    if (Item != nullptr && (Item->CtlID == IDC_MAP_LEGEND_FREE || Item->CtlID == IDC_MAP_LEGEND_USED)) {
      if (ClusterImages != nullptr)
        ImageList_Draw(ClusterImages, static_cast<int>(Item->CtlID - IDC_MAP_LEGEND_FREE), Item->hDC,
                       Item->rcItem.left, Item->rcItem.top, ILD_NORMAL);
      return TRUE;
    }
  }
  return PageDefault(Page, Msg, WParam, LParam);
}

void ShowDiskProperties(TFileSystem& Engine) {
  if (!Engine.Valid) return;
  const std::string Template = Engine.FileSystemName + "DISK";
  const PROPSHEETPAGEA Page = MakePage(Engine, Template, DiskPageProc);
  const std::string Caption = LoadText(TXT_PROPERTIES) + " " + std::string(1, Engine.DriveLetter) + ":\\";
  PROPSHEETHEADERA Sheet = MakeSheet(ParentWindow, Caption, &Page, 1);
  PropertySheetA(&Sheet);
}

void ShowProperties(TFileSystem& Engine, HWND Owner, TFileRec& Entry) {
  if (Entry.Name.empty()) return;
  const std::string TemplateA = Engine.FileSystemName + "PROPDLGA";
  const std::string TemplateB = Engine.FileSystemName + "PROPDLGB";
  const PROPSHEETPAGEA Pages[2] = {MakePage(Engine, TemplateA, GeneralPageProc),
                                   MakePage(Engine, TemplateB, ClusterPageProc)};
  const std::string Caption = LoadText(TXT_PROPERTIES);
  // An entry without clusters has nothing for the Clusters page.
  PROPSHEETHEADERA Sheet = MakeSheet(Owner, Caption, Pages, Entry.Location == NoLocation ? 1 : 2);
  if (!Engine.OpenVolume()) return;
  TFileRec* OldEntry = CurrentEntry;
  CurrentEntry = &Entry;
  ClusterImages = LoadClusterImages();
  Engine.BeginRead(Entry);
  PropertySheetA(&Sheet);
  ImageList_Destroy(ClusterImages);
  ClusterImages = nullptr;
  ClusterMap.Text.clear();
  ClusterMap.Usage.reset();
  Engine.EndRead(Entry);
  Engine.CloseVolume();
  CurrentEntry = OldEntry;
}
