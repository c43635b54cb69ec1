// tessaro_gamedata: builds the game's data file from its asset sources.
//   tessaro_gamedata OUT.win --fonts DIR [--oggenc PROGRAM] [--scratch DIR] [--page PAGE.png]
//                    [--preview SHOT.png]
// --page writes the texture page; --preview a picture of a moment of play.
// An empty --oggenc stores every sound as WAV.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/datafile/DataFileWriter.h"
#include "tools/gamedata/Assets.h"
#include "tools/gamedata/Build.h"
#include "tools/gamedata/Preview.h"
#include "tools/gamedata/TexturePage.h"

int main(int argc, char** argv) {
  std::string out, fonts = "/usr/share/fonts/truetype/dejavu", page, preview;
  gamedata::BuildOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--fonts" && more) fonts = argv[++i];
    else if (a == "--oggenc" && more) options.oggenc = argv[++i];
    else if (a == "--scratch" && more) options.scratchFolder = argv[++i];
    else if (a == "--page" && more) page = argv[++i];
    else if (a == "--preview" && more) preview = argv[++i];
    else if (out.empty() && a[0] != '-') out = a;
    else {
      std::fprintf(stderr, "tessaro_gamedata: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: tessaro_gamedata OUT.win --fonts DIR [--oggenc PROGRAM] [--scratch DIR] [--page PAGE.png] [--preview SHOT.png]\n");
    return 2;
  }
  try {
    gamedata::AssetContext context{fonts};
    gamedata::GameAssets assets;
    gamedata::GameNames(&assets.projectName, &assets.displayName);
    assets.sprites = gamedata::GameSprites(context);
    assets.fonts = gamedata::GameFonts(context);
    assets.sounds = gamedata::GameSounds();
    assets.objects = gamedata::GameObjects();
    assets.room = gamedata::GameRoom();
    const gamedata::BuildResult result = gamedata::BuildGameData(assets, options);
    for (const std::string& note : result.notes) std::fprintf(stderr, "tessaro_gamedata: %s\n", note.c_str());
    if (!page.empty() && !datafile::WriteFile(page, result.pagePng)) {
      std::fprintf(stderr, "tessaro_gamedata: cannot write %s\n", page.c_str());
      return 1;
    }
    if (!preview.empty()) {
      const gamedata::Canvas shot = gamedata::ComposePreview(assets);
      if (!datafile::WriteFile(preview, gamedata::EncodePng(shot.Width(), shot.Height(), shot.Rgba()))) {
        std::fprintf(stderr, "tessaro_gamedata: cannot write %s\n", preview.c_str());
        return 1;
      }
    }
    // Written beside, then moved over: a failed build never leaves half a file.
    const std::string temp = out + ".part";
    if (!datafile::WriteFile(temp, result.file) || std::rename(temp.c_str(), out.c_str()) != 0) {
      std::fprintf(stderr, "tessaro_gamedata: cannot write %s\n", out.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaro_gamedata: %s\n", e.what());
    return 1;
  }
  return 0;
}
