// The program's own start (the function main calls), its window shown: a logo outcome known
// by the first show lays the window out for it, one that comes later moves nothing, and the
// lines come in the start's order, the click's first, however the two fetches end.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "common/ui/logo_header.h"
#include "generator/ui/dark_theme.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/table_rows.h"
#include "tests/support/window_test_support.h"

namespace {

using namespace std::chrono_literals;

// Long enough for any outcome that comes at once, on any machine, under any sanitizer: the
// show ends its wait as soon as the outcome is known.
constexpr std::chrono::milliseconds known_at_once = 60s;
// The header's place: the space above it and the logo's height.
constexpr int header_place = LogoHeader::space_above + LogoHeader::image_size;

const char* const control_names[] = {"options_frame",
                                     "length_var",
                                     "upper_var",
                                     "digit_var",
                                     "special_var",
                                     "generate_button",
                                     "password_entry",
                                     "copy_button",
                                     "strength_label",
                                     "strength_bar",
                                     "strength_analysis_label",
                                     "history_label",
                                     "toggle_button",
                                     "disclaimer_button"};

std::map<std::string, QRect> rects_of(const GeneratorWindow& w) {
    std::map<std::string, QRect> rects;
    for (const char* name : control_names) {
        rects[name] = rect_in_window(w.root.findChild<QWidget*>(QString::fromLatin1(name)));
    }
    return rects;
}

enum class Logo { refused, not_found, untrusted, quick_picture, late_picture, late_failure };

struct FirstShowRow {
    const char* name;
    Logo logo;
    bool place_at_show;  // the header or its place at the top when the window first shows
    bool header_at_end;

    friend void PrintTo(const FirstShowRow& row, std::ostream* out) { *out << row.name; }
};

class GeneratorFirstShow : public ::testing::TestWithParam<FirstShowRow> {
  protected:
    static void SetUpTestSuite() {
        // The program's look, which its start sets, for the window built apart too.
        apply_dark_theme(*qApp);
        assets = std::make_unique<AssetServer>();
        // Where every control sits below a header, in a window built apart from the program.
        with_header = rects_of(*assets->make_window());
    }
    static void TearDownTestSuite() { assets.reset(); }

    void SetUp() override {
        ASSERT_TRUE(workdir.isValid());
        previous_dir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(workdir.path()));
    }
    void TearDown() override { QDir::setCurrent(previous_dir); }

    // Every control where it sits below a header, moved up by `shift` pixels.
    static void expect_controls_at(const GeneratorWindow& w, int shift) {
        for (const auto& [name, rect] : rects_of(w)) {
            const QRect expected = with_header.at(name).translated(0, -shift);
            EXPECT_EQ(rect, expected) << name << " at " << rect.y() << "+" << rect.height()
                                      << " instead of " << expected.y() << "+" << expected.height();
        }
    }

    static inline std::unique_ptr<AssetServer> assets;
    static inline std::map<std::string, QRect> with_header;
    QTemporaryDir workdir;
    QString previous_dir;
};

TEST_P(GeneratorFirstShow, Case) {
    const FirstShowRow& row = GetParam();
    HttpsTestServer& server = assets->server();
    const std::string gate = "logo-" + std::to_string(int(row.logo));
    AssetSources sources = assets->sources();
    sources.sound_url = server.status_url(404);
    bool late = false;
    switch (row.logo) {
        case Logo::refused:
            sources.logo_url =
                "https://127.0.0.1:" + std::to_string(closed_local_port()) + logo_path;
            break;
        case Logo::not_found:
            sources.logo_url = server.status_url(404);
            break;
        case Logo::untrusted:
            sources.options.ca_file = server.unrelated_ca_file();
            break;
        case Logo::quick_picture:
            break;
        case Logo::late_picture:
            sources.logo_url = server.gated_url(gate, logo_path);
            late = true;
            break;
        case Logo::late_failure:
            sources.logo_url = server.gated_url(gate, "/_test/status/404");
            late = true;
            break;
    }
    // What is written goes to `output`; a failed check is written only after the capture.
    std::string output;
    std::unique_ptr<GeneratorProgram> program;
    bool shown = false;
    bool finished_at_show = false;
    bool shown_before_the_limit = false;
    {
        StdoutCapture out;
        // A late outcome is held back by the server: the show waits its own time, then goes on.
        const std::chrono::milliseconds limit = late ? first_show_wait : known_at_once;
        const QDeadlineTimer waited(limit);
        program = start_generator(*qApp, sources, limit);
        shown_before_the_limit = !waited.hasExpired();
        shown = program->window->root.isVisible();
        finished_at_show = program->window->logo_fetch->finished();
        shown = shown && QTest::qWaitForWindowExposed(&program->window->root);
        output = out.text();
    }
    GeneratorWindow& w = *program->window;
    ASSERT_TRUE(shown);
    EXPECT_EQ(finished_at_show, !late) << output;
    // An outcome that comes at once ends the wait when it lands, not at the limit.
    EXPECT_TRUE(late || shown_before_the_limit) << "the show waited out its whole limit";
    expect_controls_at(w, row.place_at_show ? 0 : header_place);

    bool settled = false;
    {
        StdoutCapture out;
        server.open_gate(gate);
        settled = QTest::qWaitFor([&] { return program->settled(); }, 60000);
        QCoreApplication::processEvents();
        output += out.text();
    }
    ASSERT_TRUE(settled);
    // Nothing moved once shown.
    expect_controls_at(w, row.place_at_show ? 0 : header_place);
    EXPECT_EQ(w.logo_header != nullptr, row.header_at_end);
    if (w.logo_header != nullptr) {
        EXPECT_TRUE(w.logo_header->isVisible());
        EXPECT_EQ(rect_in_window(w.logo_header).top(), LogoHeader::space_above);
    }
    EXPECT_EQ(output.find("Failed to load image.") != std::string::npos, !row.header_at_end)
        << output;
}

INSTANTIATE_TEST_SUITE_P(
    GeneratorFirstShow, GeneratorFirstShow,
    ::testing::Values(FirstShowRow{"no host", Logo::refused, false, false},
                      FirstShowRow{"a 404", Logo::not_found, false, false},
                      FirstShowRow{"an untrusted certificate", Logo::untrusted, false, false},
                      FirstShowRow{"a quick picture", Logo::quick_picture, true, true},
                      FirstShowRow{"a picture that comes late", Logo::late_picture, true, true},
                      FirstShowRow{"a failure that comes late", Logo::late_failure, true, false}),
    RowName());

// The logo fails at once while the click is still on its way: its lines wait for the click's,
// also when the window closes before the click has come.
TEST_F(GeneratorFirstShow, TheClickLineComesBeforeTheLogoLinesInEveryRun) {
    HttpsTestServer& server = assets->server();
    AssetSources sources = assets->sources();
    sources.logo_url = server.status_url(404);
    const std::string expected = "Failed to download sound.\nError loading image from URL " +
                                 sources.logo_url + ": HTTP status 404\nFailed to load image.\n";
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const std::string gate = "sound-" + std::to_string(run);
        sources.sound_url = server.gated_url(gate, "/_test/status/404");
        std::string before_the_click;
        std::string output;
        {
            StdoutCapture out;
            auto program = start_generator(*qApp, sources, known_at_once);
            // The logo's failure is known: the show waited for it.
            if (program->window->logo_fetch->finished()) {
                before_the_click = out.text();
            } else {
                before_the_click = "the logo's outcome was not known at the show";
            }
            if (run % 2 == 0) {
                server.open_gate(gate);
                static_cast<void>(QTest::qWaitFor([&] { return program->settled(); }, 60000));
            }
            program.reset();  // odd runs: closed while the click is on its way
            output = out.text();
        }
        EXPECT_EQ(before_the_click, "");
        EXPECT_EQ(output, expected);
    }
}

}  // namespace
