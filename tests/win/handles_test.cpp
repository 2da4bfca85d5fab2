// The dialogs' handle owners against real GDI objects and timers.
#include <gtest/gtest.h>
#include <windows.h>

#include "ui/handles.h"

namespace {

HFONT NewFont() {
  return CreateFontA(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
}

// GetObjectType gives 0 for a handle GDI no longer knows, so this asks the system itself and not
// the owner object under test.
bool Alive(HGDIOBJ Object) { return GetObjectType(Object) != 0; }

}  // namespace

TEST(Handles, AGdiObjectIsDeletedOnceByItsLastOwner) {
  const HFONT First = NewFont(), Second = NewFont();
  ASSERT_TRUE(Alive(First) && Alive(Second));
  {
    TFont Font(First);
    // A reset that deleted the held handle first would leave Font owning a dead one, so the same
    // handle must count as no change.
    Font.reset(First);
    EXPECT_TRUE(Alive(First)) << "taking the same handle again keeps it";
    TFont Moved(std::move(Font));
    EXPECT_EQ(Font.get(), nullptr);
    EXPECT_EQ(Moved.get(), First);
    Moved.reset(Second);
    EXPECT_FALSE(Alive(First)) << "replaced, the old one goes";
    EXPECT_TRUE(Alive(Second));
  }
  EXPECT_FALSE(Alive(Second)) << "and the last one with its owner";

  const HFONT Kept = NewFont();
  {
    TFont Font(Kept);
    EXPECT_EQ(Font.release(), Kept);
  }
  EXPECT_TRUE(Alive(Kept)) << "released, it is the caller's";
  // release() took the font out of Font's care, so the test has to delete it.
  DeleteObject(Kept);
}

TEST(Handles, ASelectionGivesTheDeviceContextBackItsObject) {
  const TWindowDC Screen(nullptr);
  ASSERT_NE(Screen.get(), nullptr);
  const TMemoryDC Memory(CreateCompatibleDC(Screen.get()));
  const TFont Font(NewFont());
  const HGDIOBJ Before = GetCurrentObject(Memory.get(), OBJ_FONT);
  {
    const TSelection Selected(Memory.get(), Font.get());
    EXPECT_EQ(GetCurrentObject(Memory.get(), OBJ_FONT), Font.get());
    // The two selections end in reverse order: Nothing first, then Selected, which puts Before
    // back. Font is declared outside the block, so it is deleted only once it is out of the device
    // context.
    const TSelection Nothing(Memory.get(), nullptr);
    EXPECT_EQ(GetCurrentObject(Memory.get(), OBJ_FONT), Font.get()) << "a null object selects nothing";
  }
  EXPECT_EQ(GetCurrentObject(Memory.get(), OBJ_FONT), Before);
}

TEST(Handles, ATimerIsKilledWhenStoppedOrWhenItsOwnerGoes) {
  HWND Window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Window, nullptr);
  UINT_PTR Id = 0;
  {
    TWindowTimer Timer;
    EXPECT_FALSE(Timer);
    ASSERT_TRUE(Timer.Start(Window, 77, 10000, nullptr));
    EXPECT_EQ(Timer.get(), 77u) << "a window timer keeps the identifier it is given";
    Timer.Stop();
    EXPECT_FALSE(Timer);
    // KillTimer fails when the window has no timer of that identifier, so FALSE here shows that
    // Stop had already removed it.
    EXPECT_FALSE(KillTimer(Window, 77)) << "stopped";
    ASSERT_TRUE(Timer.Start(Window, 78, 10000, nullptr));
    // Copied out because Timer is gone when the block ends.
    Id = Timer.get();
  }
  EXPECT_FALSE(KillTimer(Window, Id)) << "killed with its owner";
  DestroyWindow(Window);
}
