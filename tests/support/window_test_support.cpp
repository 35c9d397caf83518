/*
 * Serves the logo and click sound from the assets folder over the test HTTPS server and builds
 * generator windows against it. The constructor loads both files into the server, and make_window
 * points a window at it, waits for the logo, then shows the window. Failures throw.
 */
#include "tests/support/window_test_support.h"

#include <QtTest>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/ui/logo_header.h"
#include "tests/support/https_suite.h"
#include "tests/support/stdout_capture.h"

// `path` must start with a slash: the same string is the path below assets/ and the path in the
// server's URL.
std::string asset_bytes(const char* path) {
    std::ifstream in(std::string(SOURCE_DIR) + "/assets" + path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(std::string("cannot read asset ") + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

AssetServer::AssetServer() {
    server_.put(logo_path, asset_bytes(logo_path));
    server_.put(sound_path, asset_bytes(sound_path));
}

HttpOptions AssetServer::trusted() const {
    return trusting(server_);
}

AssetSources AssetServer::sources() const {
    return AssetSources{server_.url(sound_path), server_.url(logo_path), trusted()};
}

std::unique_ptr<GeneratorWindow> AssetServer::make_window(
    std::optional<std::string> click_sound_path, ClickPlayer* click_player) {
    std::unique_ptr<GeneratorWindow> window;
    std::string output;
    {
        // The capture covers building and fetching only. Its text is read while it lives, and the
        // block's end restores standard output, also when the wait throws.
        StdoutCapture out;
        window = std::make_unique<GeneratorWindow>(GeneratorSetup{
            std::move(click_sound_path), click_player, server_.url(logo_path), trusted()});
        // The header comes in beside the window; these windows are taken with it in place.
        if (!QTest::qWaitFor([&] { return window->logo_fetch->finished(); }, 60000)) {
            throw std::runtime_error("the logo did not arrive");
        }
        output = out.text();
    }
    if (!output.empty()) {
        throw std::runtime_error("building the window wrote: " + output);
    }
    window->root.show();
    if (!QTest::qWaitForWindowExposed(&window->root)) {
        throw std::runtime_error("the window was not exposed");
    }
    return window;
}

QRect rect_in_window(const QWidget* widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}
