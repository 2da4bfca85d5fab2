// Unicode names kept beside the ANSI ones: made unique among siblings on their own, found again in
// any case, and read from the Unicode fixture images (mtools' FAT16, ntfs-3g's NTFS) exactly.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/directory_list.h"
#include "engine/tree_walk.h"
#include "engine/unicode_text.h"
#include "fat/fat.h"
#include "ntfs/ntfs.h"
#include "engine_context.h"
#include "fixture_description.h"
#include "fixture_required.h"
#include "memory_volume.h"
#include "sha256.h"

namespace {

// A record named as an engine files it: the ANSI name by the portable host's code page 1252.
TFileRec* Named(TFileRec* Parent, const std::string& Utf8, bool Erased, bool Folder = false) {
  TEngineHost& Host = TestHost();
  const std::u16string Units = Utf8ToUtf16(Utf8);
  auto* r = new TFileRec;
  r->Parent = Parent;
  r->SetNames(Host.WideToAnsi(Units.data(), Units.size()), Utf8);
  r->UpperName = Host.UpperCase(r->Name);
  r->Erased = Erased ? 1 : 0;
  r->Attributes = Folder ? AttrFolder : 0;
  return r;
}

struct TFiled {
  std::string Utf8;
  bool Erased;
  bool Folder;
};

struct TUniqueCase {
  const char* What;
  std::vector<TFiled> Filed;
  std::vector<std::string> Ansi;     // the names the ANSI functions list, in order
  std::vector<std::string> Unicode;  // and the Unicode ones
};

class UnicodeUnique : public testing::TestWithParam<TUniqueCase> {};

}  // namespace

TEST_P(UnicodeUnique, EachFormIsMadeUniqueOnItsOwn) {
  const TUniqueCase& c = GetParam();
  TDirectoryList List(TestHost());
  TFileRec Root;
  Root.Attributes = AttrFolder;
  for (const TFiled& f : c.Filed) List.AddUniqueChild(Named(&Root, f.Utf8, f.Erased, f.Folder));
  std::vector<std::string> Ansi, Unicode;
  for (const TFileRec* e = Root.FirstChild; e != nullptr; e = e->NextSibling) {
    Ansi.push_back(e->Name);
    Unicode.emplace_back(e->UnicodeName());
  }
  EXPECT_EQ(Ansi, c.Ansi);
  EXPECT_EQ(Unicode, c.Unicode);
  // Every Unicode name is found again, in the other case too.
  for (const TFileRec* e = Root.FirstChild; e != nullptr; e = e->NextSibling) {
    const std::string Name(e->UnicodeName());
    EXPECT_EQ(List.FindUnicodeChild(&Root, UnicodeUpperCase(Name)), e) << Name;
  }
  List.ClearAndDispose();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodeUnique,
    testing::Values(
        TUniqueCase{"one in code page 1252",
                    {{"Файл.txt", true, false}, {"Дело.txt", true, false}},
                    {"????.txt", "???? (1).txt"},
                    {"Файл.txt", "Дело.txt"}},
        TUniqueCase{"Cyrillic names differing in case",
                    {{"Заметки.txt", true, false}, {"ЗАМЕТКИ.txt", true, false}, {"заметки.TXT", true, false}},
                    {"???????.txt", "??????? (1).txt", "??????? (2).TXT"},
                    {"Заметки.txt", "ЗАМЕТКИ (1).txt", "заметки (2).TXT"}},
        TUniqueCase{"an existing folder takes its name back from an erased one",
                    {{"Фото", true, true}, {"Фото", false, true}},
                    {"???? (1)", "????"},
                    {"Фото (1)", "Фото"}},
        TUniqueCase{"a name another one took by its number",
                    {{"Отчёт.txt", true, false}, {"Отчёт (1).txt", true, false}, {"ОТЧЁТ.txt", true, false}},
                    {"?????.txt", "????? (1).txt", "????? (2).txt"},
                    {"Отчёт.txt", "Отчёт (1).txt", "ОТЧЁТ (2).txt"}},
        TUniqueCase{"ASCII names keep one form",
                    {{"Notes.txt", true, false}, {"NOTES.txt", true, false}, {"notes (1).txt", true, false}},
                    {"Notes.txt", "NOTES (1).txt", "notes (1) (1).txt"},
                    {"Notes.txt", "NOTES (1).txt", "notes (1) (1).txt"}},
        TUniqueCase{"an ASCII name met by a Unicode name whose ANSI form is numbered",
                    {{"Я.txt", true, false}, {"Ж.txt", true, false}, {"? (1).txt", true, false}},
                    {"?.txt", "? (1).txt", "? (1) (1).txt"},
                    {"Я.txt", "Ж.txt", "? (1).txt"}},
        TUniqueCase{"case mappings outside Latin and Cyrillic",
                    {{"Ωμέγα.jpg", true, false}, {"ΩΜΈΓΑ.jpg", true, false}, {"ꙮ.txt", true, false}},
                    {"?????.jpg", "????? (1).jpg", "?.txt"},
                    {"Ωμέγα.jpg", "ΩΜΈΓΑ (1).jpg", "ꙮ.txt"}}),
    [](const testing::TestParamInfo<TUniqueCase>& Info) {
      std::string Name = Info.param.What;
      for (char& ch : Name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return Name;
    });

TEST(UnicodeNames, AnAnsiRenameKeepsTheUnicodeName) {
  TFileRec r;
  r.SetNames("Notes.txt", "Notes.txt");
  EXPECT_TRUE(r.Unicode.Empty()) << "an ASCII name is kept once";
  r.SetAnsiName("Notes (1).txt");
  EXPECT_EQ(r.Name, "Notes (1).txt");
  EXPECT_EQ(r.UnicodeName(), "Notes.txt");
  r.SetAnsiName("Notes.txt");
  EXPECT_TRUE(r.Unicode.Empty());
  TFileRec Copy = r;
  Copy.SetUnicodeName("Заметки.txt");
  EXPECT_EQ(r.UnicodeName(), "Notes.txt") << "a copy owns its name";
  EXPECT_EQ(Copy.UnicodeName(), "Заметки.txt");
}

namespace {

// "name (2).ext" -> "name.ext"
std::string Undecorated(const std::string& Path) {
  static const std::regex Mark(" \\([0-9]+\\)(\\.[^.\\\\]*)?$");
  return std::regex_replace(Path, Mark, "$1");
}

struct TUnicodeImage {
  const char* Name;
  bool Ntfs;
};

class UnicodeImage : public testing::TestWithParam<TUnicodeImage> {};

}  // namespace

// The engines list every erased item of the image under its exact name, and everything the
// listing shows opens and recovers again through its Unicode path, in lower case too.
TEST_P(UnicodeImage, ListsTheExactNamesAndRecoversThroughThem) {
  const std::string Base = FixturesFolder() + GetParam().Name;
  const std::vector<uint8_t> Image = ReadFile(Base + ".img");
  if (FixturesFolder().empty() || Image.empty()) FIXTURE_MISSING("QUENRITH_FIXTURES holds no " << GetParam().Name);
  TVolumeSlot Slot;
  TVolumeSlot::Next() = Image;
  TCaptureHost Host;
  SetTestHost(&Host);
  std::unique_ptr<TFileSystem> Engine;
  if (GetParam().Ntfs)
    Engine = std::make_unique<TNTFS>(11, TestVolume(11), TestContext());
  else
    Engine = std::make_unique<TFAT>(11, TestVolume(11), TestContext());
  ASSERT_TRUE(Engine->Valid);

  // Unicode path below the drive -> the entry.
  std::map<std::string, TFileRec*> Listed;
  std::map<const TFileRec*, std::string> PathOf;
  const TTreeWalk Walked = WalkTree(*Engine, "K:\\", [&](const std::string&, TFileRec& e) {
    if (e.Kind == TEntryKind::Rescan) return true;
    const auto Up = PathOf.find(e.Parent);
    const std::string Path = (Up == PathOf.end() ? std::string() : Up->second) + "\\" + std::string(e.UnicodeName());
    EXPECT_TRUE(Listed.emplace(Path, &e).second) << "two items of one name: " << Path;
    PathOf[&e] = Path;
    return Listed.size() < 200;
  });
  ASSERT_TRUE(Walked.Found);

  std::multimap<std::string, std::pair<uint64_t, std::string>> Expected;
  for (const TDescribed& d : ReadDescription(Base + ".erased")) Expected.emplace(d.Path, std::make_pair(d.Size, d.Sha));
  size_t Files = 0;
  for (const auto& [Path, Rec] : Listed) {
    if (!Rec->Erased) continue;
    SCOPED_TRACE(Path);
    auto Range = Expected.equal_range(Undecorated(Path));
    ASSERT_NE(Range.first, Range.second) << "listed but not described";
    if (Rec->IsFolder()) continue;
    // Found again through its path in lower case, folder by folder.
    const size_t Cut = Path.find_last_of('\\');
    std::u16string Lower = Utf8ToUtf16(Path);
    for (char16_t& u : Lower)
      if ((u >= u'A' && u <= u'Z') || (u >= 0x410 && u <= 0x42F)) u = static_cast<char16_t>(u + 32);
    const std::string LowerPath = Utf16ToUtf8(Lower);
    TFileRec* First = nullptr;
    std::string EnginePath;
    ASSERT_TRUE(OpenUnicodeFolder(*Engine, "K:" + LowerPath.substr(0, LowerPath.find_last_of('\\') + 1),
                                  TScanMode::KeepTree, First, EnginePath));
    TFileRec* Found = FindUnicodeEntry(*Engine, Engine->Current, LowerPath.substr(LowerPath.find_last_of('\\') + 1));
    ASSERT_EQ(Found, Rec);
    Engine->AnalyzeEntry(*Found);
    TFileRec Entry = *Found;
    ASSERT_TRUE(Engine->RecoverEntry(Entry, "out\\" + Path.substr(Cut + 1), true));
    EXPECT_EQ(Host.Path, "out\\" + Path.substr(Cut + 1)) << "the target keeps the name";
    bool Match = false;
    for (auto i = Range.first; i != Range.second; ++i)
      Match = Match || (i->second.first == Rec->Size && i->second.second == Sha256(Host.Data));
    EXPECT_TRUE(Match) << "recovered bytes differ";
    ++Files;
  }
  // A folder that is not there opens nothing, and gives no entries.
  TFileRec* First = Engine->Root.FirstChild;
  std::string EnginePath;
  EXPECT_FALSE(OpenUnicodeFolder(*Engine, "K:\\Нет такой папки\\", TScanMode::KeepTree, First, EnginePath));
  EXPECT_EQ(First, nullptr);
  size_t Described = 0;
  for (const auto& [Path, Item] : Expected) Described += Item.second != "-";
  EXPECT_EQ(Files, Described);
  Engine.reset();
  SetTestHost(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Images, UnicodeImage,
                         testing::Values(TUnicodeImage{"unicode-fat16", false}, TUnicodeImage{"unicode-ntfs", true}),
                         [](const testing::TestParamInfo<TUnicodeImage>& Info) { return Info.param.Ntfs ? "ntfs" : "fat16"; });
