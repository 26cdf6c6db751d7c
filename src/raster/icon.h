// ICO, CUR and icns files.
#pragma once

namespace dax {

int load_ico();
int load_icns();

}  // namespace dax
