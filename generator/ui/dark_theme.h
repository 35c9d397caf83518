#pragma once

class QApplication;

// The generator's forced dark look: Fusion with a dark palette, dark frames and fields, blue
// accents and rounded check boxes. Colours of single controls (fields, bar, texts) are set by
// the window on top of it.
namespace dark_theme {

inline constexpr const char* window = "#242424";
inline constexpr const char* frame = "#2b2b2b";
inline constexpr const char* text = "#dce4ee";
inline constexpr const char* field = "#343638";
inline constexpr const char* field_border = "#565b5e";
inline constexpr const char* default_button_hover = "#3346a8";

inline constexpr int check_box_size = 22;
inline constexpr int check_box_radius = 6;

}  // namespace dark_theme

// Gives the whole application the dark look; every window made afterwards has it.
void apply_dark_theme(QApplication& app);
