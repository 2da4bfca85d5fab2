// A property page that keeps the texts a page fill sets, by control id, and the path its icon was
// asked for; the platform's questions get no answer.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/property_page.h"

class TTextPage : public TPropertyPage {
 public:
  std::map<int, std::string> Texts;
  std::string IconPath;
  void SetText(int Id, const std::string& Text) override { Texts[Id] = Text; }
  void Check(int, bool) override {}
  void Hide(int) override {}
  void SetShellIcon(int, int, const std::string& Path, uint8_t) override { IconPath = Path; }
  bool VolumeInformation(const std::string&, std::string&, uint32_t&) override { return false; }
  bool DriveGeometry(TFileSystem&, uint32_t&, int&) override { return false; }
  bool DeviceParameters(uint8_t, uint32_t&, int&) override { return false; }
  // The text set for Id; "(unset)" when none was.
  std::string Text(int Id) const {
    auto i = Texts.find(Id);
    return i == Texts.end() ? "(unset)" : i->second;
  }
};
