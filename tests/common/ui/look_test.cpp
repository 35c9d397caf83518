// The standard button style is made of the look's values; its text is the one both windows
// have always shown.
#include "common/ui/look.h"

#include <gtest/gtest.h>

namespace {

TEST(Look, StandardButtonStyleIsMadeOfTheLooksValues) {
    EXPECT_EQ(look::standard_button_style().toStdString(),
              "QPushButton {"
              " background-color: #4158D0; color: #ffffff;"
              " border: 2px solid #e7e7e7; border-radius: 6px;"
              " min-width: 196px; max-width: 196px; min-height: 24px; max-height: 24px;"
              " padding: 0px; }"
              "QPushButton:hover { background-color: #993cda; }"
              "QPushButton:pressed { background-color: #993cda; border-color: #ffffff; }"
              "QPushButton[keyboard_focus=\"true\"] { border-color: #ffa500; }");
}

}  // namespace
