#include "property_sheet.h"

#include <shellapi.h>

#include "../disk/media_names.h"
#include "../disk/vwin32.h"
#include "../settings/language.h"
#include "../settings/text_ids.h"
#include "cluster_map.h"
#include "dialog.h"
#include "ui_host.h"
#include "../settings/wide_text.h"

TProperty PropertyTarget;

namespace {

// A page window as the engines' fills see it.
class TWin32Page : public TPropertyPage {
 public:
  explicit TWin32Page(TSheetPage& AOwner) : Owner(AOwner), Page(AOwner.Handle) {}
  void SetText(int Id, const std::string& Text) override { SetDlgItemTextW(Page, Id, Utf8ToWide(Text).c_str()); }
  void Check(int Id, bool On) override { CheckDlgButton(Page, Id, On ? BST_CHECKED : BST_UNCHECKED); }
  void Hide(int Id) override { ShowWindow(GetDlgItem(Page, Id), SW_HIDE); }
  void SetShellIcon(int IconId, int TypeId, const std::string& Path, uint8_t Attributes) override {
    SHFILEINFOW Info = {};
    // Only the bits that mean the same to the shell; 0x40 and 0x80 are the engines' own.
    const DWORD ShellAttributes = Attributes & (AttrReadOnly | AttrHidden | AttrSystem | AttrFolder | AttrArchive);
    if (!SHGetFileInfoW(Utf8ToWide(Path).c_str(), ShellAttributes, &Info, sizeof(Info),
                        SHGFI_ICON | SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
      return;
    HICON Old = reinterpret_cast<HICON>(SendDlgItemMessageA(Page, IconId, STM_SETICON, reinterpret_cast<WPARAM>(Info.hIcon), 0));
    if (Old != nullptr && Old != Owner.Icon.get()) DestroyIcon(Old);
    // The icon the shell made belongs to the page.
    Owner.Icon.reset(Info.hIcon);
    if (TypeId != 0) SetDlgItemTextW(Page, TypeId, Info.szTypeName);
  }
  bool VolumeInformation(const std::string& Root, std::string& Label, uint32_t& Serial) override {
    wchar_t Name[MAX_PATH + 1] = {};
    DWORD Number = 0, Longest = 0, Flags = 0;
    if (!GetVolumeInformationW(Utf8ToWide(Root).c_str(), Name, MAX_PATH + 1, &Number, &Longest, &Flags, nullptr, 0))
      return false;
    Label = WideToUtf8(Name);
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
  TSheetPage& Owner;
  HWND Page;
};

// Caption is the sheet's own copy of its title, in UTF-16, which must outlive the sheet.
PROPSHEETHEADERW MakeSheet(HWND Owner, const std::wstring& Caption, const PROPSHEETPAGEW* Pages, UINT Count) {
  PROPSHEETHEADERW Sheet = {};
  Sheet.dwSize = sizeof(Sheet);
  Sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_USEICONID;
  Sheet.hwndParent = Owner;
  Sheet.hInstance = LanguageModule;
  Sheet.pszIcon = L"MAINICON";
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

INT_PTR TSheetPage::PageDefault(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_HELP) {
    ShowContextHelp(reinterpret_cast<const HELPINFO*>(LParam));
    return TRUE;
  }
  if (Msg == WM_DESTROY) Icon.reset();
  return DialogLookProc(Page, Msg, WParam, LParam);
}

INT_PTR TDiskPage::DialogProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_INITDIALOG) {
    TWin32Page Target(*this);
    Engine.FillDiskPage(Target);
  }
  return PageDefault(Page, Msg, WParam, LParam);
}

INT_PTR TGeneralPage::DialogProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_INITDIALOG) {
    TWin32Page Target(*this);
    if (Entry.Kind == TEntryKind::Carved)
      Engine.FillCarvedPage(Target, Entry);
    else if (Entry.Kind == TEntryKind::ContentFolder)
      // A made-up folder has nothing of the engine's: the plain page.
      Engine.TFileSystem::FillEntryPage(Target, Entry);
    else
      Engine.FillEntryPage(Target, Entry);
  } else if (Msg == WM_DRAWITEM) {
    // The status is always red.
    const auto* Item = reinterpret_cast<const DRAWITEMSTRUCT*>(LParam);
    if (Item != nullptr && Item->CtlID == IDC_ENTRY_STATUS) SetTextColor(Item->hDC, RGB(255, 0, 0));
  }
  return PageDefault(Page, Msg, WParam, LParam);
}

INT_PTR TClusterPage::DialogProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_INITDIALOG) {
    // The map draws its squares from the page's images.
    SendDlgItemMessageA(Page, IDC_MAP_CONTROL, MapSetImages, reinterpret_cast<WPARAM>(Images.get()), 0);
    TWin32Page Target(*this);
    Map = Entry.Kind == TEntryKind::Carved ? Engine.FillCarvedClusterPage(Target, Entry) : Engine.FillClusterPage(Target, Entry);
    SendDlgItemMessageA(Page, IDC_MAP_CONTROL, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&Map));
  } else if (Msg == WM_DRAWITEM) {
    const auto* Item = reinterpret_cast<const DRAWITEMSTRUCT*>(LParam);
    if (Item != nullptr && (Item->CtlID == IDC_MAP_LEGEND_FREE || Item->CtlID == IDC_MAP_LEGEND_USED)) {
      if (Images)
        ImageList_Draw(Images.get(), static_cast<int>(Item->CtlID - IDC_MAP_LEGEND_FREE), Item->hDC, Item->rcItem.left,
                       Item->rcItem.top, ILD_NORMAL);
      return TRUE;
    }
  }
  return PageDefault(Page, Msg, WParam, LParam);
}

void ShowDiskProperties(TFileSystem& Engine) {
  if (!Engine.Valid) return;
  const std::string Template = Engine.FileSystemName + "DISK";
  TDiskPage Disk(Engine);
  const PROPSHEETPAGEW Page = Disk.Page(LanguageModule, Template.c_str());
  const std::wstring Caption = Utf8ToWide(LoadText(TXT_PROPERTIES) + " " + std::string(1, Engine.DriveLetter) + ":\\");
  PROPSHEETHEADERW Sheet = MakeSheet(ParentWindow, Caption, &Page, 1);
  PropertySheetW(&Sheet);
}

void ShowProperties(TFileSystem& Engine, HWND Owner, TFileRec& Entry) {
  if (Entry.Name.empty()) return;
  // The content folder's rescan entry is a command, not a file: it has no sheet.
  if (Entry.Kind == TEntryKind::Rescan && Entry.Parent != nullptr && Entry.Parent->Kind == TEntryKind::ContentFolder) return;
  // A carved file has the same pages on every engine, filled from what the scan found; a made-up
  // folder only the engine's general page, filled plainly. Neither is read by the engine.
  const bool Carved = Entry.Kind == TEntryKind::Carved;
  const bool MadeUp = Entry.Kind == TEntryKind::ContentFolder;
  const std::string Prefix = Carved ? std::string("CARVED") : Engine.FileSystemName;
  const std::string TemplateA = Prefix + "PROPDLGA";
  const std::string TemplateB = Prefix + "PROPDLGB";
  TGeneralPage General(Engine, Entry);
  TClusterPage Clusters(Engine, Entry);
  const PROPSHEETPAGEW Pages[2] = {General.Page(LanguageModule, TemplateA.c_str()),
                                   Clusters.Page(LanguageModule, TemplateB.c_str())};
  const std::wstring Caption = Utf8ToWide(LoadText(TXT_PROPERTIES));
  // An entry without clusters has nothing for the Clusters page.
  const bool HasClusters = Carved || (!MadeUp && Entry.Location != NoLocation);
  PROPSHEETHEADERW Sheet = MakeSheet(Owner, Caption, Pages, HasClusters ? 2 : 1);
  if (!Engine.OpenVolume()) return;
  Clusters.Images.reset(LoadClusterImages());
  const bool EngineReads = !Carved && !MadeUp;
  if (EngineReads) Engine.BeginRead(Entry);
  PropertySheetW(&Sheet);
  Clusters.Images.reset();
  if (EngineReads) Engine.EndRead(Entry);
  Engine.CloseVolume();
}
