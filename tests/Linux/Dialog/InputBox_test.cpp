// The input box on the offscreen video driver: typed text, editing, Tab
// between fields, OK and Cancel, driven by queued SDL events.
#include "Linux/Dialog/InputBox.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <string>

#include "Linux/Window/PlatformWindow.h"

namespace {

class InputBoxTest : public ::testing::Test {
 protected:
  // The video system as the engine starts it (the OpenGL library stays
  // loaded, not loaded and dropped with every window), up to the program's end.
  void SetUp() override {
    ASSERT_TRUE(PlatformWindow_InitVideo());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }
  static void Type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
  }
  static void Key(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
  }
};

TEST_F(InputBoxTest, TypedTextWithABackspaceIsTheAnswer) {
  DialogField field{"", "ab", false};
  Type("c\xC3\xA9");
  Key(SDLK_BACKSPACE);  // removes the whole two-byte character
  Type("d");
  Key(SDLK_RETURN);
  ASSERT_TRUE(InputBox_Run("Title", "A prompt long enough to be wrapped onto a second line of the box\nand a third",
                           &field, 1));
  EXPECT_EQ(field.text, "abcd");
}

TEST_F(InputBoxTest, TabMovesToTheNextField) {
  DialogField fields[2] = {{"Username", "", false}, {"Password", "", true}};
  Type("me");
  Key(SDLK_TAB);
  Type("secret");
  Key(SDLK_KP_ENTER);
  ASSERT_TRUE(InputBox_Run("Login", "", fields, 2));
  EXPECT_EQ(fields[0].text, "me");
  EXPECT_EQ(fields[1].text, "secret");
}

TEST_F(InputBoxTest, EscapeCancelsAndKeepsTheDefaults) {
  DialogField field{"", "keep", false};
  Type("x");
  Key(SDLK_ESCAPE);
  EXPECT_FALSE(InputBox_Run("Title", "p", &field, 1));
  EXPECT_EQ(field.text, "keep");
}

TEST_F(InputBoxTest, QuittingTheGameCancelsAndTheQuitStays) {
  DialogField field{"", "", false};
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(InputBox_Run("Title", "p", &field, 1));
  SDL_PumpEvents();
  EXPECT_EQ(SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
}

}  // namespace
