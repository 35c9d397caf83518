#pragma once

#include <initializer_list>

class QWidget;

// What a screen reader says for one control: the name contains the visible text (so voice
// control finds it), the description what the control does or shows.
struct AccessibleText {
    QWidget* control;
    const char* name;         // UTF-8
    const char* description;  // UTF-8
};

// Gives each control its accessible name and description.
void describe_controls(std::initializer_list<AccessibleText> texts);
