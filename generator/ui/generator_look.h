#pragma once

// The generator's own colours and shares, beside the ones both windows use (common/ui/look.h).

#include "common/ui/look.h"
#include "generator/core/password_strength.h"

namespace look {

inline constexpr const char* copied_text = "#00FF00";  // the copy button after a copy

// The strength bar for a rating: its share of the bar in percent and its fill colour.
struct StrengthBarLook {
    int percent;
    const char* fill;
};

constexpr StrengthBarLook strength_bar_look(Rating rating) {
    switch (rating) {
        case Rating::Weak:
            return {33, "#D03535"};
        case Rating::Moderate:
            return {66, "#FFFF00"};
        case Rating::Strong:
            break;
    }
    return {100, "#00FF00"};
}

}  // namespace look
