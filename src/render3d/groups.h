// Named groups. Stand-in until the groups are written: no names, every group shown.
#pragma once

namespace dax {

constexpr int kMaxGroups = 800;

int get_group_color(int i);

}  // namespace dax
