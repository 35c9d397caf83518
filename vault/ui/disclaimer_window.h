#pragma once

class QWidget;

// The disclaimer text, eight lines with the fourth empty.
inline constexpr const char* disclaimer_text =
    "Disclaimer:\n"
    "This application is intended for password management purposes only.\n"
    "Use it at your own risk. The developers are not responsible for any data loss.\n"
    "\n"
    "Code of Conduct:\n"
    "- Be respectful to all users.\n"
    "- Do not share inappropriate content.\n"
    "- Report any bugs or issues.";

// Opens a disclaimer window: a plain top-level window of `owner` (kept above it and gone with
// it), titled "Disclaimer & Code of Conduct", 450 by 300 and resizable, holding one label that
// fills it. The window has no button; it is closed from the title bar and then deleted. Object
// names "disclaimer_window" and "disclaimer_label".
QWidget* open_disclaimer_window(QWidget& owner);
