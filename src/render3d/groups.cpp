/*
 * Keeps the table of named groups that points and DXF entities belong to, with one name per slot
 * cut to kGroupName - 1 characters, plus a shown flag, a colour and a sort position per slot.
 * set_grp_id and dxf_add_grp add names in the order they arrive. sort_groups then orders the names
 * with strcmp_finder and rewrites them in place in that order. For DXF content it also renumbers
 * entity layers and point groups through sort_dxf, so each still refers to its own name.
 * reset_groups empties the table and the points' group store.
 */
#include "render3d/groups.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "core/content.h"
#include "core/natural_order.h"
#include "core/terminal.h"
#include "render3d/dxf_entity.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"

namespace dax {

namespace {

char names[kMaxGroups][kGroupName];
unsigned char shown[kMaxGroups];
int sorted[kMaxGroups];
char before_sort[kMaxGroups][kGroupName];  // the names while sort_groups rewrites them

// Every group shown and the identity order from start-up on.
struct ShowAll {
  ShowAll() {
    for (int i = 0; i < kMaxGroups; i++) shown[i] = 1, sorted[i] = i;
  }
} show_all;

// name cut to at most len characters, as a string to compare or store.
void cut(const char* name, char* dst, size_t len) {
  size_t n = strnlen(name, len);
  memcpy(dst, name, n);
  dst[n] = 0;
}

int find_among(const char* name, int count) {
  char key[kGroupName];
  cut(name, key, kGroupName - 1);
  for (int i = 0; i < count; i++)
    if (strcmp(names[i], key) == 0) return i;
  return -1;
}

}  // namespace

char (*grp_nam)[kGroupName] = names;
int n_groups;
int* grp_sort = sorted;
unsigned char* grp_show = shown;
unsigned char grp_col[kMaxGroups];
int dxf_n_grp;

int in_list(const char* name) {
  return find_among(name, n_groups);
}

int set_grp_id(const char* name) {
  int i = in_list(name);
  if (i >= 0) return i;
  // Once the table is full, every further new name gets the last slot, so all of them share it.
  if (n_groups >= kMaxGroups) return kMaxGroups - 1;
  cut(name, names[n_groups], kGroupName - 1);
  return n_groups++;
}

int get_grp_id(const char* name) {
  // Only the names added by dxf_add_grp are searched.
  return find_among(name, dxf_n_grp < kMaxGroups ? dxf_n_grp : kMaxGroups);
}

int groups_size() {
  return n_groups;
}

void get_group_name(int i, char* dst) {
  if (i < 0 || i >= kMaxGroups) {
    dst[0] = 0;
    return;
  }
  memcpy(dst, names[i], kGroupName);
}

int get_group_color(int i) {
  if (i < 0 || i >= kMaxGroups) return 0;
  const int g = sorted[i];
  return g >= 0 && g < kMaxGroups ? grp_col[g] : 0;
}

int point_shown(int i) {
  const int g = get_group(i);
  // A point with no group, or with a group outside the table, counts as shown.
  return g < 0 || g >= kMaxGroups || shown[g] != 0;
}

void reset_groups() {
  for (int i = 0; i < kMaxGroups; i++) {
    shown[i] = 1;
    sorted[i] = i;
    names[i][0] = 0;
    grp_col[i] = 0;
  }
  dxf_n_grp = 0;
  free_group();
  n_groups = 0;  // also when no point carried a group
}

void sort_groups() {
  for (int i = 0; i < kMaxGroups; i++) shown[i] = 1;
  if (n_groups <= 0) {
    if (is_content_dxf()) sort_dxf(0, sorted);
    return;
  }
  for (int i = 0; i < n_groups; i++) sorted[i] = i;
  // The stable sort keeps names that compare equal in their arrival order. For example, names b,
  // a, c give sorted = 1, 0, 2 and end up as a, b, c.
  if (n_groups > 1)
    std::stable_sort(sorted, sorted + n_groups,
                     [](int a, int b) { return strcmp_finder(names[a], names[b]) < 0; });
  if (is_content_dxf()) sort_dxf(n_groups, sorted);
  // The copy is needed because names is rewritten from itself.
  memcpy(before_sort, names, sizeof names);
  for (int i = 0; i < n_groups; i++) memcpy(names[i], before_sort[sorted[i]], kGroupName);
}

void dxf_add_grp(const char* name, int colour) {
  char key[200];
  cut(name, key, sizeof key - 1);
  const int i = in_list(key);
  if (i >= 0) {
    // A layer seen again only updates its colour.
    grp_col[i] = static_cast<unsigned char>(colour);
    say("already in list %d\n", i);
    return;
  }
  if (dxf_n_grp >= kMaxGroups) return;
  cut(key, names[dxf_n_grp], kGroupName - 1);
  grp_col[dxf_n_grp] = static_cast<unsigned char>(colour);
  dxf_n_grp++;
  // n_groups follows the DXF count so that in_list also finds the new name.
  n_groups = dxf_n_grp;
}

void convert_dxf_groups() {
  free_group();
  // Entity i becomes point i, and a negative layer goes to group 0.
  const int n = static_cast<int>(std::min<size_t>(dxf_entity_list.size(), 0x7fffffff));
  for (int i = 0; i < n; i++) {
    const int layer = dxf_entity_list[static_cast<size_t>(i)].layer;
    set_group(i, layer < 0 ? 0 : layer);
  }
}

void sort_dxf(int count, const int* order) {
  // The position k of each former number: the first k with order[k] equal to it.
  int position[kMaxGroups];
  for (int& p : position) p = -1;
  // Walking k downward leaves the first k for a number that repeats in order. Numbers absent from
  // order keep -1, and their layers and points stay unchanged.
  for (int k = count - 1; k >= 0; k--)
    if (order[k] >= 0 && order[k] < kMaxGroups) position[order[k]] = k;
  for (dxf_entity_type& e : dxf_entity_list)
    if (e.layer >= 0 && e.layer < kMaxGroups && position[e.layer] >= 0)
      e.layer = static_cast<int16_t>(position[e.layer]);
  for (int i = 0; i < n_atoms; i++) {
    const int g = get_group(i);
    if (g < kMaxGroups && position[g] >= 0) set_group(i, position[g]);
  }
}

}  // namespace dax
