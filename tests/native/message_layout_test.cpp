#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ui/message_layout.h"

namespace {

// The template at 96 dpi: a 278 x 103 window, text at (66, 45) on screen, 81-pixel buttons.
TMessageLayoutInput Template(int TextWidth, int TextHeight, int Buttons) {
  TMessageLayoutInput In;
  In.Dialog = TBox{0, 0, 278, 103};
  In.Text = TBox{66, 45, 66 + TextWidth, 45 + TextHeight};
  In.ButtonWidth = 81;
  In.ButtonTop = 42;
  In.ButtonCount = Buttons;
  In.Screen = TBox{0, 0, 1024, 768};
  In.WorkArea = In.Screen;
  return In;
}

// A message of Length characters of 6 pixels each in 13-pixel lines, broken anywhere (as a path
// without spaces is, long words broken): its size at a wrap width.
std::function<TBox(int)> Characters(int Length) {
  return [Length](int WrapWidth) {
    const int PerLine = std::max(1, WrapWidth / 6);
    const int Lines = (Length + PerLine - 1) / PerLine;
    return TBox{0, 0, 6 * std::min(Length, PerLine), 13 * Lines};
  };
}

bool Inside(const TBox& Inner, const TBox& Outer) {
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right && Inner.Bottom <= Outer.Bottom;
}

}  // namespace

TEST(MessageLayout, AShortWordKeepsRoomForTheButtons) {
  const TMessageLayout Out = LayOutMessage(Template(18, 13, 3));
  const int W = 81 * 3 + 2 * 4;
  EXPECT_EQ(Out.Dialog.Width(), W + 40);
  EXPECT_EQ(Out.Dialog.Height(), 103 + 13 - 5);
}

TEST(MessageLayout, LongTextWidensTheDialogAndPushesTheButtonsDown) {
  const TMessageLayout Out = LayOutMessage(Template(300, 13 * 40, 1));
  EXPECT_EQ(Out.Dialog.Width(), 66 + 300 + 20);
  const int dy = 13 * 40 - 5;
  EXPECT_EQ(Out.Dialog.Height(), 103 + dy);
  EXPECT_EQ(Out.ButtonTop, 42 + dy);
}

TEST(MessageLayout, TheDialogIsCentredOnTheScreen) {
  const TMessageLayout Out = LayOutMessage(Template(300, 26, 2));
  EXPECT_LE(std::abs(Out.Dialog.Left - (1024 - Out.Dialog.Right)), 1);
  EXPECT_LE(std::abs(Out.Dialog.Top - (768 - Out.Dialog.Bottom)), 1);
}

TEST(MessageLayout, ButtonRowsForOneTwoAndThreeButtons) {
  struct Case {
    int Count;
    bool Visible[3];
  } Cases[] = {{1, {true, false, false}}, {2, {true, true, false}}, {3, {true, true, true}}};
  for (const Case& c : Cases) {
    const TMessageLayout Out = LayOutMessage(Template(100, 13, c.Count));
    const int W = 81 * c.Count + (c.Count - 1) * 4;
    const int x0 = (Out.Dialog.Width() - W) / 2;
    EXPECT_EQ(Out.ButtonLeft[0], x0) << c.Count;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Out.Visible[i], c.Visible[i]) << c.Count << " " << i;
    if (c.Count == 2) {
      EXPECT_EQ(Out.ButtonLeft[1], x0 + 81 + 4);
    }
    if (c.Count == 3) {
      // Left to right: 100, 300, 200.
      EXPECT_EQ(Out.ButtonLeft[2], x0 + 81 + 4);
      EXPECT_EQ(Out.ButtonLeft[1], x0 + W - 81);
      EXPECT_LT(Out.ButtonLeft[0], Out.ButtonLeft[2]);
      EXPECT_LT(Out.ButtonLeft[2], Out.ButtonLeft[1]);
    }
  }
}

TEST(MessageLayout, TheTextWrapsAt300PixelsUnlessTheWorkAreaIsTooSmallForIt) {
  const TMessageLayoutInput Desk = Template(0, 0, 1);
  // Room on the template at 1024 x 768: 1024 - 66 - 20 wide, 768 - 103 + 5 tall.
  EXPECT_EQ(MessageTextRoom(Desk).Width, 938);
  EXPECT_EQ(MessageTextRoom(Desk).Height, 670);
  TMessageLayoutInput Taskbar = Desk;
  Taskbar.WorkArea = TBox{0, 0, 1024, 738};
  TMessageLayoutInput Narrow = Desk;
  Narrow.WorkArea = TBox{0, 0, 320, 768};
  const int Room = MessageTextRoom(Narrow).Width;  // 234
  struct Case {
    const char* What;
    TMessageLayoutInput In;
    int Length;
    TBox Expected;  // from the text's corner (66, 45)
  } Cases[] = {
      {"a short message keeps its size", Desk, 20, {66, 45, 66 + 120, 45 + 13}},
      {"one line of 50 characters", Desk, 50, {66, 45, 66 + 300, 45 + 13}},
      {"a path of 2000 characters wraps at 300 pixels", Desk, 2000, {66, 45, 66 + 300, 45 + 13 * 40}},
      {"4000 characters are too tall at 300 pixels: the room's width", Desk, 4000,
       {66, 45, 66 + 6 * 156, 45 + 13 * 26}},
      {"30000 characters are cut at the room's height", Desk, 30000, {66, 45, 66 + 6 * 156, 45 + 670}},
      {"a taskbar takes from the height", Taskbar, 30000, {66, 45, 66 + 6 * 156, 45 + 640}},
      {"a narrow work area wraps narrower", Narrow, 2000, {66, 45, 66 + 6 * (Room / 6), 45 + 670}},
  };
  for (const Case& c : Cases) {
    const TBox Text = FitMessageText(c.In, Characters(c.Length));
    EXPECT_EQ(Text.Left, c.Expected.Left) << c.What;
    EXPECT_EQ(Text.Top, c.Expected.Top) << c.What;
    EXPECT_EQ(Text.Right, c.Expected.Right) << c.What;
    EXPECT_EQ(Text.Bottom, c.Expected.Bottom) << c.What;
  }
}

TEST(MessageLayout, TheDialogStaysInsideTheWorkArea) {
  struct Case {
    const char* What;
    TBox Screen, WorkArea;
    int Length, Buttons;
  } Cases[] = {
      {"a path of 2000 characters", {0, 0, 1024, 768}, {0, 0, 1024, 768}, 2000, 1},
      {"a message that is cut", {0, 0, 1024, 768}, {0, 0, 1024, 768}, 30000, 3},
      {"a taskbar at the top", {0, 0, 1024, 768}, {0, 40, 1024, 768}, 30000, 2},
      {"a taskbar at the left", {0, 0, 1024, 768}, {60, 0, 1024, 768}, 4000, 1},
      {"a second monitor left of the first", {-1280, 0, 0, 1024}, {-1280, 0, 0, 984}, 30000, 3},
      {"a work area narrower than 300 pixels of text", {0, 0, 320, 240}, {0, 0, 320, 240}, 2000, 1},
  };
  for (const Case& c : Cases) {
    TMessageLayoutInput In = Template(0, 0, c.Buttons);
    In.Screen = c.Screen;
    In.WorkArea = c.WorkArea;
    In.Text = FitMessageText(In, Characters(c.Length));
    const TMessageLayout Out = LayOutMessage(In);
    EXPECT_TRUE(Inside(Out.Dialog, c.WorkArea))
        << c.What << ": " << Out.Dialog.Left << " " << Out.Dialog.Top << " " << Out.Dialog.Right << " " << Out.Dialog.Bottom;
    // The text, where the template has it, fits inside the dialog.
    EXPECT_LE(In.Text.Right - In.Dialog.Left, Out.Dialog.Width()) << c.What;
    EXPECT_LE(In.Text.Bottom - In.Dialog.Top, Out.Dialog.Height()) << c.What;
  }
  // The template's dialog, wider and taller than a tiny work area, keeps its top-left corner there.
  TMessageLayoutInput In = Template(300, 13, 3);
  In.Screen = In.WorkArea = TBox{100, 50, 300, 120};
  const TMessageLayout Out = LayOutMessage(In);
  EXPECT_EQ(Out.Dialog.Left, 100);
  EXPECT_EQ(Out.Dialog.Top, 50);
}
