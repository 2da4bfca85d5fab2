#include "message_layout.h"

#include <algorithm>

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
  const int dx = (In.Screen.Left + In.Screen.Right - D.Right - D.Left) / 2;
  const int dyScreen = (In.Screen.Top + In.Screen.Bottom - D.Bottom - D.Top) / 2;
  D.Left += dx;
  D.Right += dx;
  D.Top += dyScreen;
  D.Bottom += dyScreen;
  // Inside the work area; a dialog larger than it keeps its top-left corner in view.
  const TBox& A = In.WorkArea;
  const int Right = std::max(0, D.Right - A.Right), Bottom = std::max(0, D.Bottom - A.Bottom);
  D.Left -= Right;
  D.Right -= Right;
  D.Top -= Bottom;
  D.Bottom -= Bottom;
  const int Left = std::max(0, A.Left - D.Left), Top = std::max(0, A.Top - D.Top);
  D.Left += Left;
  D.Right += Left;
  D.Top += Top;
  D.Bottom += Top;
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

TMessageTextRoom MessageTextRoom(const TMessageLayoutInput& In) {
  // The layout above: the dialog ends 20 pixels right of the text and grows by the text's height
  // less 5.
  TMessageTextRoom Room;
  Room.Width = In.WorkArea.Width() - (In.Text.Left - In.Dialog.Left) - 20;
  Room.Height = In.WorkArea.Height() - In.Dialog.Height() + 5;
  Room.Width = std::max(Room.Width, 1);
  Room.Height = std::max(Room.Height, 1);
  return Room;
}

TBox FitMessageText(const TMessageLayoutInput& In, const std::function<TBox(int WrapWidth)>& Measure) {
  const TMessageTextRoom Room = MessageTextRoom(In);
  TBox Size = Measure(std::min(MessageWrapWidth, Room.Width));
  if (Size.Height() > Room.Height && Room.Width > MessageWrapWidth) Size = Measure(Room.Width);
  TBox Text;
  Text.Left = In.Text.Left;
  Text.Top = In.Text.Top;
  Text.Right = Text.Left + std::min(Size.Width(), Room.Width);
  Text.Bottom = Text.Top + std::min(Size.Height(), Room.Height);
  return Text;
}
