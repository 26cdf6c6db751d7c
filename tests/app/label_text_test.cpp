// Names from files shown as they stand: the label each kind of widget is given.
#include "app/label_text.h"

#include <gtest/gtest.h>

#include <string>

namespace dax {
namespace {

TEST(LabelText, EveryKindOfWidgetGetsALabelThatDrawsTheNameAsItStands) {
  const std::string lng = "long@" + std::string(300, 'w') + "&" + std::string(300, 'v') + "@";
  struct Case {
    std::string name, box, button;
  } cases[] = {
      {"a@b", "a@@b", "a@@b"},
      {"@menu", "@@menu", "@@menu"},
      {"x@@y", "x@@@@y", "x@@@@y"},
      {"A&B", "A&B", "A&&B"},
      {"%s%n", "%s%n", "%s%n"},
      {"@", "@@", "@@"},
      {"&", "&", "&&"},
      {"end@", "end@@", "end@@"},
      {"", "", ""},
      {lng, "long@@" + std::string(300, 'w') + "&" + std::string(300, 'v') + "@@",
       "long@@" + std::string(300, 'w') + "&&" + std::string(300, 'v') + "@@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    EXPECT_EQ(label_text(c.name.c_str(), LabelKind::box), c.box);
    EXPECT_EQ(label_text(c.name.c_str(), LabelKind::button), c.button);
    // The window manager draws a title itself: nothing is doubled there.
    EXPECT_EQ(label_text(c.name.c_str(), LabelKind::title), c.name);
  }
  EXPECT_EQ(label_text(nullptr, LabelKind::box), "");
}

}  // namespace
}  // namespace dax
