// The committed assets are what the programs need: a logo Qt decodes, with transparency, and
// a click that SDL2_mixer loads as MP3 music.

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <QImage>
#include <string>

namespace {

// Ends in a slash because the tests append bare file names.
const std::string asset_dir = std::string(SOURCE_DIR) + "/assets/Pernwick/Morvishware-Logo/main/";

TEST(AssetFiles, LogoIsAPngWithTransparentCornersAndOpaqueMiddle) {
    QImage logo;
    // Naming the format makes Qt use its PNG reader, so a file of another kind under this name
    // fails.
    ASSERT_TRUE(logo.load(QString::fromStdString(asset_dir + "MorvishwareLogo.png"), "PNG"));
    EXPECT_EQ(logo.size(), QSize(256, 256));
    EXPECT_TRUE(logo.hasAlphaChannel());
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(logo.pixel(255, 255)), 0);
    EXPECT_EQ(qAlpha(logo.pixel(128, 128)), 255);
}

TEST(AssetFiles, ClickLoadsAsMp3Music) {
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    // Mix_Init() returns the decoders that are available, so the MP3 bit is masked out and
    // compared.
    ASSERT_EQ(Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3, MIX_INIT_MP3) << Mix_GetError();
    // The mixer must be open before music is loaded, and the music is freed before it is closed
    // again.
    ASSERT_EQ(Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024), 0)
        << Mix_GetError();
    Mix_Music* click = Mix_LoadMUS((asset_dir + "button_click.mp3").c_str());
    ASSERT_NE(click, nullptr) << Mix_GetError();
    EXPECT_EQ(Mix_GetMusicType(click), MUS_MP3);
    EXPECT_EQ(Mix_PlayMusic(click, 1), 0) << Mix_GetError();
    Mix_HaltMusic();
    Mix_FreeMusic(click);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
}

}  // namespace
