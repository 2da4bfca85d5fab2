// The Windows-side tests link the library's pieces and its resources into one program, which then
// stands in for the plugin library: its own module holds the built-in texts and templates.
#include <gtest/gtest.h>

#include "host/plugin_state.h"

int main(int argc, char** argv) {
  LibraryLoad(GetModuleHandleA(nullptr));
  testing::InitGoogleTest(&argc, argv);
  const int Result = RUN_ALL_TESTS();
  LibraryUnload();
  return Result;
}
