// Where the message dialog puts its text and buttons, in pixels, worked out apart from the window
// calls so the rules can be checked anywhere.
#pragma once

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
  int ScreenWidth, ScreenHeight;
};

struct TMessageLayout {
  TBox Dialog;       // final window rectangle on the screen
  int ButtonTop;     // client-coordinate top of the button row
  int ButtonLeft[3]; // client-coordinate left of buttons 100, 200 and 300
  bool Visible[3];   // shown or hidden, same order
};

TMessageLayout LayOutMessage(const TMessageLayoutInput& In);
