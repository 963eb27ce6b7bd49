// The main window's call for attention: the urgency hint, which task bars
// show by flashing the window's entry until the user comes to it.
#pragma once

// Sets the hint on app.window; nothing while the window has the focus (the
// user is there already) or the hint is raised already, so a
// caller may raise it at every sample of an episode. The caller decides
// what an episode is: once the focus has cleared the hint, a later raise
// sets it again.
void urgency_raise();
// Clears the hint; nothing while it is not raised.
void urgency_clear();
// Whether the hint is raised.
bool urgency_raised();
