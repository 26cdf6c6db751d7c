// Outlines of the edge view. Stand-in until outlines are written: the ids stay as drawn.
#pragma once

namespace dax {

void initToon();

}  // namespace dax
