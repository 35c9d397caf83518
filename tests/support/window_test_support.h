#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "generator/ui/dark_theme.h"
#include "generator/ui/generator_program.h"
#include "generator/ui/generator_window.h"
#include "tests/support/https_server.h"

inline constexpr const char* logo_path = "/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png";
inline constexpr const char* sound_path = "/Pernwick/Morvishware-Logo/main/button_click.mp3";

// The bytes of a file of the project's assets/ folder.
std::string asset_bytes(const char* path);

// A real HTTPS server that serves the project's logo and click at their asset paths, and
// windows built against it.
class AssetServer {
  public:
    AssetServer();

    HttpsTestServer& server() { return server_; }
    HttpOptions trusted() const;
    AssetSources sources() const;

    // A main window with the logo header in place, shown and exposed; nothing reaches standard
    // output.
    std::unique_ptr<GeneratorWindow> make_window(
        std::optional<std::string> click_sound_path = std::nullopt,
        ClickPlayer* click_player = nullptr);

  private:
    HttpsTestServer server_;
};

// A suite of tests on generator windows: the dark theme applied, as the program applies it,
// and one asset server shared by the suite's tests.
class GeneratorWindowSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        apply_dark_theme(*qApp);
        assets = std::make_unique<AssetServer>();
    }
    static void TearDownTestSuite() { assets.reset(); }

    static inline std::unique_ptr<AssetServer> assets;
};

// `widget`'s rectangle in the coordinates of its top-level window.
QRect rect_in_window(const QWidget* widget);
