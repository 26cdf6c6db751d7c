// Colour schemes. Stand-in until the schemes are written: points keep their colours.
#pragma once

namespace dax {

void ColorUpdate();

}  // namespace dax
