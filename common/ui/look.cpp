#include "common/ui/look.h"

namespace look {

const char* standard_button_style() {
    return "QPushButton {"
           " background-color: #4158D0; color: #ffffff;"
           " border: 2px solid #e7e7e7; border-radius: 6px;"
           " min-width: 196px; max-width: 196px; min-height: 24px; max-height: 24px;"
           " padding: 0px; }"
           "QPushButton:hover { background-color: #993cda; }"
           "QPushButton:pressed { background-color: #993cda; border-color: #ffffff; }"
           // Listed last, so that the focus mark shows also under the mouse and when pressed;
           // only the border's colour changes, never the button's size.
           "QPushButton:focus { border-color: #ffa500; }";
}

}  // namespace look
