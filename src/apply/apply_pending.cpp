// Temporary: the application commands land with the application work.
#include "apply/apply.h"

namespace vorn {
void runApplyMenu(Context& ctx) {
  ctx.menu.setPullDown({"Apply as Artist", "Apply as Site", "Apply as Courier"});
  runPullDown(ctx.console, ctx.windows, ctx.menu, 1, 4, 1);
}
void runViewingMode(Context&) { throw ProgramEnd{0, {}}; }
}  // namespace vorn
