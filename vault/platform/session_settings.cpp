/*
 * Filters the "NAME=value" entries of an environment down to a table of known names, each paired
 * with a check on its value. The small predicates at the top are the building blocks of those
 * checks and keep no state, so a new setting needs a table row and a predicate. A value that fails
 * its check is dropped without a report, and the rest are still taken.
 */
#include "vault/platform/session_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <string_view>

namespace {

// Empty text is refused, though std::all_of would accept it, so callers need no check of their own
// before using front() or back().
bool all_of(std::string_view text, const std::function<bool(char)>& allowed) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), allowed);
}

// The cast matters: std::isalnum is undefined for a negative char, as bytes above 127 are where
// char is signed.
bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// A decimal number above 0 and at most 16: digits with at most one point.
bool is_factor(std::string_view text) {
    if (!all_of(text,
                [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }) ||
        std::count(text.begin(), text.end(), '.') > 1 || text.front() == '.' ||
        text.back() == '.') {
        return false;
    }
    double value = 0;
    // from_chars ignores the locale, so the point is the decimal separator everywhere. "1.5" and
    // "16" pass; "0.0" and "16.5" fail the range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0 && value <= 16;
}

bool is_whole(std::string_view text, int low, int high) {
    // Four digits at most fit an int, so the result of from_chars needs no check. Leading zeros
    // count as digits: "0096" is 96.
    if (!all_of(text, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
        text.size() > 4) {
        return false;
    }
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value >= low && value <= high;
}

// "2;1.5" or "HDMI-1=2;eDP-1=1", as Qt reads QT_SCREEN_SCALE_FACTORS.
bool is_screen_factors(std::string_view text) {
    if (text.empty() || text.size() > 256) {
        return false;
    }
    std::size_t start = 0;
    // The <= lets a trailing ';' yield one last empty entry, which is_factor refuses. For "2;1.5"
    // start goes 0, 2, 6 and the loop ends; for "2;" it reaches 2, the size, and the text is
    // refused.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        std::string_view entry = text.substr(start, end - start);
        if (const std::size_t equals = entry.find('='); equals != std::string_view::npos) {
            if (!all_of(entry.substr(0, equals),
                        [](char c) { return is_name_char(c) || c == '.'; })) {
                return false;
            }
            entry.remove_prefix(equals + 1);
        }
        if (!is_factor(entry)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

}  // namespace

std::vector<SessionSetting> checked_session_settings(
    const std::vector<std::string>& environment, const std::vector<std::string>& theme_plugins) {
    // A name matches when it occurs in a plugin's file name, whatever the case: "GTK3" is found in
    // "libqgtk3.so".
    const auto is_theme = [&](std::string_view name) {
        if (!all_of(name, is_name_char)) {
            return false;
        }
        const std::string wanted = lower(name);
        return std::any_of(theme_plugins.begin(), theme_plugins.end(), [&](const std::string& f) {
            return lower(f).find(wanted) != std::string::npos;
        });
    };
    const std::vector<std::pair<std::string_view, std::function<bool(std::string_view)>>> known = {
        {"QT_SCALE_FACTOR", is_factor},
        {"QT_SCREEN_SCALE_FACTORS", is_screen_factors},
        {"QT_ENABLE_HIGHDPI_SCALING",
         [](std::string_view v) {
             return is_one_of(v, {"0", "1"});
         }},
        {"QT_SCALE_FACTOR_ROUNDING_POLICY",
         [](std::string_view v) {
             return is_one_of(v, {"Round", "Ceil", "Floor", "RoundPreferFloor", "PassThrough"});
         }},
        {"QT_FONT_DPI", [](std::string_view v) { return is_whole(v, 24, 960); }},
        {"GDK_SCALE", [](std::string_view v) { return is_whole(v, 1, 8); }},
        {"GDK_DPI_SCALE", is_factor},
        {"QT_QPA_PLATFORMTHEME", is_theme},
        {"QT_STYLE_OVERRIDE", [](std::string_view v) { return all_of(v, is_name_char); }},
        // A GTK theme by name, with an optional variant ("Adwaita:dark"), never a folder.
        {"GTK_THEME",
         [](std::string_view v) {
             // Without a colon, substr(0, npos) is the whole value. "Adwaita:" fails, as its
             // variant is empty.
             const std::size_t colon = v.find(':');
             return all_of(v.substr(0, colon), is_name_char) &&
                    (colon == std::string_view::npos || all_of(v.substr(colon + 1), is_name_char));
         }},
        {"XDG_CURRENT_DESKTOP",
         [](std::string_view v) {
             return all_of(v, [](char c) { return is_name_char(c) || c == ':'; });
         }},
    };
    std::vector<SessionSetting> taken;
    for (const auto& [name, check] : known) {
        const std::string prefix = std::string(name) + "=";
        for (const std::string& entry : environment) {
            // The '=' in the prefix keeps QT_SCALE_FACTOR from matching
            // QT_SCALE_FACTOR_ROUNDING_POLICY.
            if (entry.rfind(prefix, 0) == 0) {
                if (const std::string_view value = std::string_view(entry).substr(prefix.size());
                    check(value)) {
                    taken.emplace_back(std::string(name), std::string(value));
                }
                // The first entry of a name decides, even when its value was refused; later
                // duplicates are not tried.
                break;
            }
        }
    }
    return taken;
}
