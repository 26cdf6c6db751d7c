// The font configuration's one-time set-up, started early on a thread of its own.
#pragma once

namespace dax {

// Starts the font configuration's set-up (reading its files and caches) on a thread of its own,
// so that it runs while the program connects to the display and reads its start-up file; the
// toolkit's first text then finds it done. Does nothing when the library or a thread cannot be
// had: the toolkit then sets it up itself, as it always does.
void font_warmup_start();
// Waits for the set-up started by font_warmup_start (if any). Call before the toolkit's first
// text.
void font_warmup_join();

}  // namespace dax
