#include "message_layout.h"

TMessageLayout LayOutMessage(const TMessageLayoutInput& In) {
  TMessageLayout Out{};
  TBox D = In.Dialog;
  D.Right = In.Text.Right + 20;
  const int Count = In.ButtonCount;
  const int bw = In.ButtonWidth;
  const int W = bw * Count + (Count - 1) * 4;
  if (D.Width() < W + 40) D.Right = D.Left + W + 40;
  const int dy = In.Text.Height() - 5;
  D.Bottom += dy;
  const int dx = (In.ScreenWidth - D.Right - D.Left) / 2;
  const int dyScreen = (In.ScreenHeight - D.Bottom - D.Top) / 2;
  D.Left += dx;
  D.Right += dx;
  D.Top += dyScreen;
  D.Bottom += dyScreen;
  Out.Dialog = D;
  Out.ButtonTop = In.ButtonTop + dy;
  const int x0 = (D.Width() - W) / 2;
  Out.ButtonLeft[0] = x0;
  Out.Visible[0] = true;
  if (Count == 2) {
    Out.ButtonLeft[1] = x0 + bw + 4;
    Out.Visible[1] = true;
  } else if (Count >= 3) {
    // Left to right the row reads 100, 300, 200.
    Out.ButtonLeft[2] = x0 + bw + 4;
    Out.ButtonLeft[1] = x0 + W - bw;
    Out.Visible[1] = true;
    Out.Visible[2] = true;
  }
  return Out;
}
