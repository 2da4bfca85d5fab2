#include "carve_formats.h"

namespace {

// Tried in this order at each free cluster; the first whose header check and measure accept the
// bytes takes them.
const TCarveFormat* const Table[] = {
    nullptr,  // placeholder so that the table is never empty; skipped by CarveFormats
};

}  // namespace

TCarveFormatTable CarveFormats() {
  return {Table + 1, sizeof(Table) / sizeof(Table[0]) - 1};
}
