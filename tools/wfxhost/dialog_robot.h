// Answers the dialogs of this process from a second thread, so that every interactive path of the
// plugin can run unattended: find a dialog, read its controls, press a button or a key, save a
// screenshot. Used by the test host (a script file) and by the Windows-side tests (a list of
// commands).
#pragma once

#include <string>
#include <vector>

// Commands, one per line ('#' starts a comment):
//   wait [CAPTION]      the newest visible dialog of this process (with that caption) becomes current
//   nodialog MS         fails if a dialog of this process shows within MS milliseconds
//   texts               one line per control: id, class, visible or hidden, text
//   geometry            the window's size and each control's client rectangle
//   font ID             the weight of a control's font
//   pixel X Y           the colour at a client point of the current dialog, as RRGGBB (negative:
//                       from the right or bottom edge)
//   count ID RRGGBB     how many pixels of that colour a control shows
//   disable ID          disable a control (to see how a disabled one is drawn)
//   shot FILE           a 24-bit BMP of the current dialog as the screen shows it
//   press ID            click a button
//   key NAME            press and release escape, enter or tab; escape-down presses without release
//   settext ID TEXT     put TEXT into a control
//   page N              a property sheet shows its page N (as a click on the tab); controls the
//                       sheet lacks are looked up on the page it shows
//   checked ID          a button's check state: 0, 1 or 2
//   rows ID             one line per list-view row: index, selected, focused, column texts
//   select ID ROW       a list-view row becomes the selected and focused one (as a click does)
//   close               the window's close box
//   gone                wait until the current dialog has closed
//   sleep MS
// Every result line starts with "robot: ". A command that fails closes every dialog of the
// process so that nothing waits forever, and ends the script.
class TDialogRobot {
 public:
  explicit TDialogRobot(std::vector<std::string> Commands, int TimeoutMs = 15000);
  ~TDialogRobot();
  void Start();
  // Waits for the script to end; returns false when a command failed.
  bool Join();
  // What the robot printed, in order (it also goes to stdout when Echo is set).
  std::vector<std::string> Output() const;
  bool Echo = true;

  static std::vector<std::string> ReadScript(const std::string& FileName);

 private:
  struct TState;
  TState* State;
};

// Prints a line to stdout, whole, whichever thread calls.
void PrintLine(const std::string& Line);
