// The click sound download against a real HTTPS server, into a temporary working directory.
#include "generator/ui/sound_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/https_suite.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Calls download_sound with URLs of the suite's local HTTPS server and checks the returned name,
// the text on standard output and the files left on disk. The sound is written relative to the
// current directory, so each test moves the process into a new folder and back out afterwards.
// This path serves twice: under the assets folder it locates the real sound, and on the server it
// is the address that sound is published at.
const std::string sound_path = "/Pernwick/Morvishware-Logo/main/button_click.mp3";

// Binary mode keeps line endings untouched on Windows. A file that cannot be opened reads as an
// empty string.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SoundDownloadTest : public HttpsSuite {
  protected:
    static void SetUpTestSuite() {
        // This static function hides the base's one, so the base has to be called explicitly, and
        // first, because the server is used two lines below.
        HttpsSuite::SetUpTestSuite();
        real_click = read_bytes(std::string(SOURCE_DIR) + "/assets" + sound_path);
        server->put(sound_path, real_click);
    }
    // Every test runs in a fresh, empty working directory.
    void SetUp() override {
        // The current directory belongs to the whole process, so it is remembered here for
        // TearDown to restore.
        previous = fs::current_path();
        workdir = make_temp_folder("sound-download");
        fs::current_path(workdir);
    }
    void TearDown() override {
        // Leave the folder before deleting it: Windows refuses to remove a current directory. The
        // error code overload keeps a failed cleanup from throwing.
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(workdir, ignored);
    }

    // Runs download_sound and keeps what it wrote to standard output.
    std::optional<std::string> download(const std::string& url, std::string& output) {
        StdoutCapture out;
        std::optional<std::string> path = download_sound(url, trusted());
        output = out.text();
        return path;
    }

    // Static, so the file is read once for the suite and compared against by several tests.
    static std::string real_click;
    fs::path previous;
    fs::path workdir;
};

std::string SoundDownloadTest::real_click;

TEST_F(SoundDownloadTest, StatusOkWritesTheBodyByteForByteIntoTheWorkingDirectory) {
    std::string output;
    const std::optional<std::string> path = download(server->url(sound_path), output);
    ASSERT_EQ(path, std::optional<std::string>("button_click.mp3"));
    EXPECT_EQ(output, "");
    EXPECT_EQ(read_bytes(workdir / "button_click.mp3"), real_click);
    // The sound is the only entry, so no temporary file remains beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(workdir), fs::directory_iterator()), 1);
}

TEST_F(SoundDownloadTest, ReplacesTheFileOfAnEarlierRunAndFollowsRedirects) {
    // The old content is longer than the ten new bytes, so a file overwritten without being cut
    // short would show a leftover tail. The temporary stream closes at the end of the statement,
    // before the download starts.
    std::ofstream(workdir / "button_click.mp3", std::ios::binary) << "an older, longer click";
    // The explicit length is needed because the zero byte would otherwise end the string after
    // three characters. The bytes also include a line ending, which a write in text mode could
    // alter.
    std::string binary("ID3\0\x01\xff\xfb\x90\r\n", 10);
    server->put("/moved/click.mp3", binary);
    std::string output;
    const std::optional<std::string> path =
        download(server->redirect_url("/moved/click.mp3"), output);
    ASSERT_EQ(path, std::optional<std::string>("button_click.mp3"));
    EXPECT_EQ(output, "");
    EXPECT_EQ(read_bytes(workdir / "button_click.mp3"), binary);
}

TEST_F(SoundDownloadTest, AnythingButStatusOkGivesNothingAndOneLine) {
    const std::string earlier = "the click of an earlier run";
    // Besides errors, the list has success codes other than 200, a redirect that leaves HTTPS, and
    // a port where nobody listens.
    const std::string urls[] = {
        server->status_url(404),
        server->status_url(500),
        server->status_url(204),
        server->status_url(201),
        server->redirect_to_http_url(sound_path),
        "https://127.0.0.1:" + std::to_string(closed_local_port()) + sound_path,
    };
    for (const std::string& url : urls) {
        // Written anew for each URL, so one case cannot affect the next.
        std::ofstream(workdir / "button_click.mp3", std::ios::binary) << earlier;
        std::string output;
        EXPECT_EQ(download(url, output), std::nullopt) << url;
        EXPECT_EQ(output, "Failed to download sound.\n") << url;
        // Nothing was written: an earlier run's file is left as it was.
        EXPECT_EQ(read_bytes(workdir / "button_click.mp3"), earlier) << url;
    }
}

TEST_F(SoundDownloadTest, NoFileIsLeftWhenTheFetchFails) {
    std::string output;
    EXPECT_EQ(download(server->status_url(404), output), std::nullopt);
    EXPECT_EQ(output, "Failed to download sound.\n");
    // The counterpart of the test above: with no earlier file, a failed fetch must not create one.
    EXPECT_TRUE(fs::is_empty(workdir));
}

TEST_F(SoundDownloadTest, FileThatCannotBeWrittenGivesNothingAndOneLine) {
    // A directory where the file should go: it can be neither replaced nor written.
    fs::create_directory(workdir / "button_click.mp3");
    std::string output;
    EXPECT_EQ(download(server->url(sound_path), output), std::nullopt);
    EXPECT_EQ(output, "Failed to download sound.\n");
    // The directory is empty and could be deleted, so this shows that it is not cleared away to
    // make room.
    EXPECT_TRUE(fs::is_directory(workdir / "button_click.mp3"));
    // No temporary file is left behind either.
    EXPECT_EQ(std::distance(fs::directory_iterator(workdir), fs::directory_iterator()), 1);
}

// A link planted under the click's name, to a file of the user's or to nowhere: the download
// replaces the link itself and leaves what it points to alone.
TEST_F(SoundDownloadTest, APlantedLinkIsReplacedNotWrittenThrough) {
    fs::create_directory(workdir / "home");
    const fs::path victim = workdir / "home" / ".bashrc";
    const fs::path nowhere = workdir / "home" / "made-by-the-link";
    // The first pass links to an existing file, the second to a name that does not exist and that
    // writing through the link would create.
    for (const fs::path& to : {victim, nowhere}) {
        SCOPED_TRACE(to.string());
        std::ofstream(victim, std::ios::binary) << "the user's own file";
        const auto victim_time = fs::last_write_time(victim);
        // Clears the regular file left by the first pass, since a link cannot be created over an
        // existing name.
        fs::remove(workdir / "button_click.mp3");
        std::error_code link_error;
        fs::create_symlink(to, workdir / "button_click.mp3", link_error);
#ifdef _WIN32
        // Windows may deny the right to create links, so the test is skipped there; elsewhere a
        // failure to create one fails the test.
        if (link_error) {
            GTEST_SKIP() << "no symbolic links here: " << link_error.message();
        }
#endif
        ASSERT_FALSE(link_error) << link_error.message();
        std::string output;
        ASSERT_EQ(download(server->url(sound_path), output),
                  std::optional<std::string>("button_click.mp3"));
        EXPECT_EQ(output, "");
        // is_symlink looks at the entry itself. Reading the bytes follows links, so the next check
        // alone could not tell a file from a link.
        EXPECT_FALSE(fs::is_symlink(workdir / "button_click.mp3"));
        EXPECT_EQ(read_bytes(workdir / "button_click.mp3"), real_click);
        EXPECT_EQ(read_bytes(victim), "the user's own file");
        // The time also catches a rewrite that puts the same bytes back.
        EXPECT_EQ(fs::last_write_time(victim), victim_time);
        EXPECT_FALSE(fs::exists(nowhere));
    }
}

}  // namespace
