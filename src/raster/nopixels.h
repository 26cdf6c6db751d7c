// Formats that are recognised but have no pixels of their own: DICOM, DirectX x and lgo.
#pragma once

namespace dax {

int load_dcm();
int load_x(int);
int load_lgo(char reset);

}  // namespace dax
