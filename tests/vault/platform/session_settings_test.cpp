// Which of the session's settings an elevated vault takes from the first instance: numbers
// where numbers belong, names where names belong, platform themes only by a plugin's name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault/platform/session_settings.h"

namespace {

TEST(SessionSettings, OnlyValuesOfTheirKindAreTaken) {
    const std::vector<std::string> plugins = {"libqgtk3.so", "libqxdgdesktopportal.so"};
    const struct {
        const char* entry;
        bool taken;
    } cases[] = {
        {"QT_SCALE_FACTOR=2", true},
        {"QT_SCALE_FACTOR=1.25", true},
        {"QT_SCALE_FACTOR=0", false},
        {"QT_SCALE_FACTOR=17", false},
        {"QT_SCALE_FACTOR=2;/tmp/x", false},
        {"QT_SCALE_FACTOR=-1", false},
        {"QT_SCALE_FACTOR=1e1", false},
        {"QT_SCALE_FACTOR=.5", false},
        {"QT_SCREEN_SCALE_FACTORS=HDMI-1=2;eDP-1=1.5", true},
        {"QT_SCREEN_SCALE_FACTORS=2;1", true},
        {"QT_SCREEN_SCALE_FACTORS=../x=2", false},
        {"QT_SCREEN_SCALE_FACTORS=2;", false},
        {"QT_ENABLE_HIGHDPI_SCALING=1", true},
        {"QT_ENABLE_HIGHDPI_SCALING=yes", false},
        {"QT_SCALE_FACTOR_ROUNDING_POLICY=PassThrough", true},
        {"QT_SCALE_FACTOR_ROUNDING_POLICY=Other", false},
        {"QT_FONT_DPI=192", true},
        {"QT_FONT_DPI=9999", false},
        {"GDK_SCALE=2", true},
        {"GDK_SCALE=2.5", false},
        {"GDK_DPI_SCALE=0.5", true},
        {"QT_QPA_PLATFORMTHEME=gtk3", true},
        {"QT_QPA_PLATFORMTHEME=xdgdesktopportal", true},
        {"QT_QPA_PLATFORMTHEME=kde", false},  // no such plugin here
        {"QT_QPA_PLATFORMTHEME=/tmp/gtk3", false},
        {"QT_QPA_PLATFORMTHEME=../gtk3", false},
        {"QT_QPA_PLATFORMTHEME=", false},
        {"QT_STYLE_OVERRIDE=Fusion", true},
        {"QT_STYLE_OVERRIDE=/tmp/style", false},
        {"GTK_THEME=Adwaita:dark", true},
        {"GTK_THEME=Adwaita", true},
        {"GTK_THEME=../../tmp/theme", false},
        {"GTK_THEME=Adwaita:", false},
        {"XDG_CURRENT_DESKTOP=ubuntu:GNOME", true},
        {"XDG_CURRENT_DESKTOP=GNOME;rm", false},
        {"QT_PLUGIN_PATH=/tmp", false},
        {"QT_QPA_PLATFORM=offscreen", false},
        {"LD_PRELOAD=/tmp/x.so", false},
    };
    for (const auto& c : cases) {
        const std::string entry = c.entry;
        const auto taken = checked_session_settings({entry}, plugins);
        ASSERT_EQ(taken.size(), c.taken ? 1u : 0u) << entry;
        if (c.taken) {
            EXPECT_EQ(taken[0].first + "=" + taken[0].second, entry);
        }
    }
}

}  // namespace
