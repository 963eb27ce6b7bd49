#include "app/urgency.h"

#include "app/context.h"
#include "shell/window_hints.h"

namespace {

// Nothing is sent while the hint is already as asked; the state follows
// the window only once the hints were written.
void urgency_set(bool raised) {
  if (app.urgency_raised == raised) return;
  if (window_hints_set_urgency(app.display, app.window, raised))
    app.urgency_raised = raised;
}

}  // namespace

// A window that has the focus has the user already: no call.
void urgency_raise() {
  if (!app.has_focus) urgency_set(true);
}
void urgency_clear() { urgency_set(false); }
bool urgency_raised() { return app.urgency_raised; }
