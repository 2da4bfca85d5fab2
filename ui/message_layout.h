// Where the message dialog puts its text and buttons, in pixels, worked out apart from the window
// calls so the rules can be checked anywhere.
#pragma once

#include <functional>

struct TBox {
  int Left, Top, Right, Bottom;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

// The most a message line may take before it wraps.
constexpr int MessageWrapWidth = 300;

struct TMessageLayoutInput {
  TBox Dialog;         // the dialog's window rectangle on the screen, as the template made it
  TBox Text;           // the text, on the screen, at the size the wrapped message needs
  int ButtonWidth;     // width of button 100
  int ButtonTop;       // client-coordinate top of button 100 in the template
  int ButtonCount;     // 1 to 3
  TBox Screen;         // the monitor the dialog shows on; the dialog is centred on it...
  TBox WorkArea;       // ...and kept inside its work area
};

struct TMessageLayout {
  TBox Dialog;       // final window rectangle on the screen
  int ButtonTop;     // client-coordinate top of the button row
  int ButtonLeft[3]; // client-coordinate left of buttons 100, 200 and 300
  bool Visible[3];   // shown or hidden, same order
};

TMessageLayout LayOutMessage(const TMessageLayoutInput& In);

// How wide and how tall the text may grow for the dialog to stay inside the work area, from the
// template's dialog and the text's top-left corner in In.
struct TMessageTextRoom {
  int Width, Height;
};
TMessageTextRoom MessageTextRoom(const TMessageLayoutInput& In);

// The box of the text (from In.Text's top-left corner) that the dialog is laid out around.
// Measure gives the size of the message wrapped at a width, long words broken. A message wraps at
// MessageWrapWidth (less when the work area is narrower); one that is then taller than the room
// wraps at the room's whole width instead, and what is still too tall is cut at the room's height.
TBox FitMessageText(const TMessageLayoutInput& In, const std::function<TBox(int WrapWidth)>& Measure);
