#include <gtest/gtest.h>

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
  In.ScreenWidth = 1024;
  In.ScreenHeight = 768;
  return In;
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
