/*
 * Loads a game data file, held as one block in memory, by walking its tagged chunks in file order,
 * twice. The first pass reads the header, code, strings and variables; the full pass empties the
 * asset owners and then sends each chunk through a table to its handler. The passes share
 * g_GameData, which holds the block, the counts found so far and the failure flag, so a block that
 * failed the first pass is refused by the second. The run loop reaches these steps through
 * g_RunGameLoader, and freeing puts the shared state back to its initial values.
 */
#include "Files/Runner/GameLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Files/Background/Background_Main.h"
#include "Files/Code/CodeChunks.h"
#include "Files/Code/DebugInfo.h"
#include "Files/Code/VariableNames.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Language/Language_Manager.h"
#include "Files/Option/Option_Main.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Run/Run_GameLoader.h"
#include "Files/Runner/CompiledGame.h"
#include "Files/Code/DebugInfo.h"
#include "Files/Runner/GameData_Owners.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Tags/TagManager.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"

namespace {

// Puts the first character in the lowest byte, so "GEN8" becomes 0x384E4547 and can be compared
// directly with the number read from a chunk's first four bytes. The array parameter makes a
// literal of any length but four a compile error.
constexpr uint32_t Tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

// The tag as printable text.
struct TagText {
  char text[5];
  explicit TagText(uint32_t tag) {
    // Undoes Tag: shifts of 0, 8, 16 and 24 bring each character into the low byte, and the cast
    // drops the rest.
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(tag >> (8 * i));
    text[4] = 0;
  }
};

// One chunk of the container.
struct Chunk {
  uint32_t tag;
  uint32_t length;
  // Points into the file block rather than to a copy, so it is valid only while the block is.
  uint8_t* data;
};

// Walks the container, handing each chunk to `visit` (which returns false to
// stop). False when a chunk runs past the end of the file.
template <typename Visit>
bool WalkChunks(uint8_t* data, size_t size, Visit visit) {
  // The first chunk follows the container's own eight bytes, its tag and its length.
  size_t at = 8;
  while (at < size) {
    if (size - at < 8) return GameData_Fail("%zu stray bytes after the last chunk", size - at);
    const uint32_t tag = Bytes_U32(data + at);
    const uint32_t length = Bytes_U32(data + at + 4);
    // The check above ensures at least 8 bytes remain, so this subtraction cannot wrap, whereas
    // adding a huge length to the position might. With size 100 and a chunk at 8, a length of 84
    // passes and 85 fails.
    if (length > size - at - 8)
      return GameData_Fail("chunk %s at %zu (%u bytes) runs past the end of the file", TagText(tag).text, at, length);
    // A visitor that stops makes the walk return false, just as a malformed chunk does, so a
    // visitor that merely skips a chunk must return true.
    if (!visit(Chunk{tag, length, data + at + 8})) return false;
    at += 8 + static_cast<size_t>(length);
  }
  return true;
}

bool IsHeaderTag(uint32_t tag) { return tag == Tag("GEN8") || tag == Tag("GEN7") || tag == Tag("GENL"); }

// Leaves the ids where they are and stores only their count and the offset of the first one from
// the start of the file. A count of zero is accepted.
bool KeepIdList(const char* what, uint8_t* chunk, uint32_t length, uint32_t* count, uint32_t* listOffset) {
  if (length < 4) return GameData_Fail("the %s list is too short for its count", what);
  const uint32_t n = Bytes_U32(chunk);
  // Dividing the room avoids multiplying the count, which could wrap in 32 bits: a chunk of 20
  // bytes has room for (20 - 4) / 4 = 4 ids, so a count of 5 is refused.
  if (n > (length - 4) / 4) return GameData_Fail("the %s list holds fewer ids than it counts", what);
  *count = n;
  *listOffset = static_cast<uint32_t>(chunk + 4 - g_GameData.data);
  return true;
}

}  // namespace

bool GameData_Prepass(uint8_t* data, size_t size) {
  g_GameData.data = data;
  g_GameData.size = size;
  // A failure left by an earlier file must not make the full pass refuse this one.
  g_GameData.failed = false;
  g_GameData.failure[0] = 0;
  g_GameData.failureLogged = false;
  g_CodeTableSource = {};  // this file's code chunk, when it has one, is read below
  // A block that is not a container does not fail this pass. It binds no code, warns if there is a
  // block at all, and returns true.
  if (!GameData_IsContainer(data, size)) {
    GameData_BindCompiledGame(nullptr, 0, data, size);
    if (data) g_ReleaseConsole->Output("WARNING: the game data file's length does not match its container; nothing read\n");
    return true;
  }
  // A container of no chunks holds no game.
  if (size == 8) return GameData_Fail("the container (FORM) is empty: it holds no chunks");
  bool codeSeen = false;
  const bool walked = WalkChunks(data, size, [&codeSeen, data, size](const Chunk& c) {
    // This stands before the test for empty chunks, so a code chunk of length zero is still bound.
    // Only the first code chunk is bound.
    if (c.tag == Tag("CODE") && !codeSeen) {
      // Compiled code belongs only to the data file it was compiled for.
      codeSeen = true;
      GameData_BindCompiledGame(c.data, c.length, data, size);
    }
    if (c.length == 0) return true;
    if (IsHeaderTag(c.tag)) {
      g_LoaderConsole->Output("Get Header Information\n");
      return GameHeader_ReadPrepass(c.data, c.length);
    }
    if (c.tag == Tag("CODE")) {
      g_LoaderConsole->Output("Code_Load()\n");
      return Code_Load(c.data, c.length, g_GameData.data);
    }
    if (c.tag == Tag("STRG")) {
      g_LoaderConsole->Output("ID_STRG\n");
      return Strings_LoadChunk(c.data, c.length, g_GameData.data);
    }
    if (c.tag == Tag("VARI")) {
      g_LoaderConsole->Output("VARI_Load()\n");
      return VARI_Load(c.data, c.length, g_GameData.data) >= 0;
    }
    // Other chunks wait for the full pass; returning true keeps the walk going.
    return true;
  });
  // Also reached when the walk stopped before any code chunk, so the binding is made once
  // whichever way the walk ended.
  if (!codeSeen) GameData_BindCompiledGame(nullptr, 0, data, size);
  return walked;
}

namespace {

bool KeepGlob(uint8_t* chunk, uint32_t length, uint8_t*) {
  return KeepIdList("global-initialisation", chunk, length, &g_GameData.globalInitCount,
                    &g_GameData.globalInitListOffset);
}
bool KeepGmen(uint8_t* chunk, uint32_t length, uint8_t*) {
  return KeepIdList("game-end", chunk, length, &g_GameData.gameEndCount, &g_GameData.gameEndListOffset);
}
// The texture groups and embedded images of a later version are ignored; only a
// malformed chunk fails the load.
bool LoadTextureGroups(uint8_t* c, uint32_t l, uint8_t* d) {
  // The outcome is taken from the shared failure flag, not from the reader's own return value.
  TextureGroup_LoadChunk(c, l, d);
  return !g_GameData.failed;
}
bool LoadEmbeddedImages(uint8_t* c, uint32_t l, uint8_t* d) {
  EmbeddedImage_LoadChunk(c, l, d);
  return !g_GameData.failed;
}
bool ReadHeaderGen7(uint8_t* chunk, uint32_t length, uint8_t*) {
  // The first pass sets 800 for every header tag, so the older tags get their 700 only here. A
  // chunk placed before the header in the file is still handled with 800.
  g_HeaderGeneration = 700;
  return GameData_ReadGEN8(chunk, length);
}
bool ReadHeaderGen8(uint8_t* chunk, uint32_t length, uint8_t*) { return GameData_ReadGEN8(chunk, length); }
bool LoadSound(uint8_t* c, uint32_t l, uint8_t* d) {
  // The same option picks the sound system for the sound, audio group and wave chunks. It is read
  // afresh for each, so it has to stay the same between them for all three to reach one system.
  return g_GameOptions.UseNewAudio ? Audio_Load(c, l, d) : Sound_Init(c, l, d);
}
bool LoadAudioGroups(uint8_t* c, uint32_t l, uint8_t* d) {
  return g_GameOptions.UseNewAudio ? AudioGroup_Load(c, l, d) : true;
}
bool LoadWaves(uint8_t* c, uint32_t l, uint8_t* d) {
  return g_GameOptions.UseNewAudio ? Audio_WAVs(c, l, d, 0) : Wave_Init(c, l, d);
}
bool NineSlice(uint8_t*, uint32_t, uint8_t*) {
  g_ReleaseConsole->Output("Nine-slice resource type not handled yet\n");
  return true;
}
bool Nothing(uint8_t*, uint32_t, uint8_t*) { return true; }
// The options, languages and tags readers answer for themselves (an unknown
// layout or version is not a load failure); only a malformed chunk, reported
// through GameData_Fail, stops the load.
bool LoadOptions(uint8_t* c, uint32_t l, uint8_t* d) {
  Option_Load(c, l, d);
  if (g_GameOptions.DrawColourGiven) Draw_SetDefaultColour(g_GameOptions.DrawColour);
  return !g_GameData.failed;
}
bool LoadLanguages(uint8_t* c, uint32_t l, uint8_t* d) {
  Language_Load(c, l, d);
  return !g_GameData.failed;
}
bool LoadTags(uint8_t* c, uint32_t l, uint8_t* d) {
  Tag_Load(c, l, d);
  return !g_GameData.failed;
}

struct Dispatch {
  uint32_t tag;
  ChunkHandler handler;
};

// The order of entries has no effect on loading, because chunks are handled in file order. STRG
// and VARI do nothing here since the first pass has read them, while CODE is loaded there and
// patched here.
const Dispatch kDispatch[] = {
    {Tag("GEN7"), ReadHeaderGen7},        {Tag("GENL"), ReadHeaderGen7},
    {Tag("GEN8"), ReadHeaderGen8},        {Tag("OPTN"), LoadOptions},
    {Tag("LANG"), LoadLanguages},         {Tag("EXTN"), Extension_Load},
    {Tag("SOND"), LoadSound},             {Tag("AGRP"), LoadAudioGroups},
    {Tag("SPRT"), Sprite_Load},           {Tag("BGND"), Background_Load},
    {Tag("PATH"), Path_LoadChunk},        {Tag("SCPT"), Script_LoadChunk},
    {Tag("GLOB"), KeepGlob},              {Tag("GMEN"), KeepGmen},
    {Tag("SHDR"), Shader_Load},           {Tag("FONT"), Font_Load},
    {Tag("TMLN"), TimeLine_LoadChunk},    {Tag("OBJT"), Object_LoadChunk},
    {Tag("ACRV"), AnimCurve_Load},        {Tag("SEQN"), Sequence_Load},
    {Tag("TAGS"), LoadTags},              {Tag("ROOM"), Room_LoadChunk},
    {Tag("EMBI"), LoadEmbeddedImages},    {Tag("TPAG"), TexturePage_LoadChunk},
    {Tag("TGIN"), LoadTextureGroups},     {Tag("CODE"), Code_PatchChunk},
    {Tag("FUNC"), Function_LinkChunk},    {Tag("TXTR"), Texture_LoadChunk},
    {Tag("AUDO"), LoadWaves},             {Tag("NINE"), NineSlice},
    {Tag("STRG"), Nothing},               {Tag("VARI"), Nothing},
    {Tag("DAFL"), Nothing},               {Tag("HELP"), Nothing},
    {Tag("RASP"), Nothing},               {Tag("PSPS"), Nothing},
    {Tag("STAT"), Nothing},
};

// Returns null for a tag that is not in the table, which the full pass reports as an unknown
// chunk.
const Dispatch* FindHandler(uint32_t tag) {
  for (const Dispatch& d : kDispatch)
    if (d.tag == tag) return &d;
  return nullptr;
}

}  // namespace

bool GameData_ProcessChunks(uint8_t* data, size_t size) {
  g_LoaderConsole->Output("initialise everything!\n");
  // The owners are emptied before the null check further down, so a call without data still clears
  // what an earlier game loaded.
  Sound_Clear();
  Sprite_Clear();
  Background_Clear();
  Path_Reset();
  Script_Reset();
  Font_Init();
  TimeLine_Reset();
  Object_Reset();
  Room_Reset();
  Option_SetDefaults();
  Language_Free();
  Tag_Reset();
  Texture_ResetChunks();
  if (g_LayerMode) CameraManager_ResetWithDefault();

  GameData_RegisterCompiledVariables();
  // Takes the larger count: 30 global and 50 instance variables give 50. Both come from g_GameData
  // as it stands before this call looks at its block.
  GameData_CreateGlobalObject(std::max(g_GameData.globalVariableCount, g_GameData.instanceVariableCount));

  if (!data) return false;
  if (g_GameData.data != data) {
    // A full pass without the first pass over this block.
    g_GameData.data = data;
    g_GameData.size = size;
    g_GameData.failed = false;
  }
  g_GameData.failureLogged = false;
  if (g_GameData.failed) return false;  // the first pass found the file malformed
  bool result = true;
  if (GameData_IsContainer(data, size)) {
    const bool walked = WalkChunks(data, size, [&result](const Chunk& c) {
      const TagText name(c.tag);
      g_LoaderConsole->Output("Process Chunk: %s   %d\n", name.text, static_cast<int>(c.length));
      if (c.length == 0) return true;
      const Dispatch* d = FindHandler(c.tag);
      if (!d) {
        g_ReleaseConsole->Output("unknown Chunk %s:%d\n", name.text, static_cast<int>(c.tag));
        // An unknown chunk makes the final result false but does not stop the walk, so the later
        // chunks are still loaded and further unknown ones are logged too.
        result = false;
        return true;
      }
      // A count or size in the chunk that no memory holds fails the load
      // like any other fault of the file.
      try {
        return d->handler(c.data, c.length, g_GameData.data);
      } catch (const std::bad_alloc&) {
        return GameData_Fail("out of memory reading chunk %s", name.text);
      }
    });
    // The instance check waits for the end of the walk because the object chunk may come after the
    // rooms in the file.
    if (!walked || !Room_CheckInstanceObjects()) return false;
  } else {
    g_ReleaseConsole->Output("WARNING: the game data file's length does not match its container; nothing read\n");
  }
  Particle_BindShapeTextures();
  if (g_ScriptObjectLibrary) Resource_InitScriptObject();
  if (!GameData_LinkCompiledGame()) return false;
  return result;
}

bool LoadGameData() {
  g_LoaderConsole->Output("LoadGameData()\n");
  // Passing the first pass's own block keeps its failure flag in force, since only a different
  // block clears it.
  return GameData_ProcessChunks(g_GameData.data, g_GameData.size);
}

bool GameData_LoadForStartUp() {
  if (LoadGameData()) return true;
  g_ReleaseConsole->Output("Failed to load the game\n");
  return false;
}

void GameData_Free() {
  Texture_ResetChunks();
  Path_Reset();
  TimeLine_Reset();
  GameData_FreeDebugInfo();
  GameData_ReleaseFileBlock();
  // Replaces the whole state, so no count, offset or header pointer into the released block
  // remains.
  g_GameData = GameDataState{};
  // The header's names point into the block just released: the next pass
  // (a restart, or the game a launcher runs) may read a file without them.
  g_GameProjectName = nullptr;
  g_GameDisplayName = nullptr;
  g_ConfigName = "Default";
  g_CodeTableSource = {};
}

void Runner_InstallLoader() {
  // The lambda drops the bool that RunnerLoadGame returns, which carries no outcome; the other
  // steps are stored as plain function pointers.
  g_RunGameLoader.readGame = [] { RunnerLoadGame(); };
  g_RunGameLoader.prepass = &GameData_Prepass;
  g_RunGameLoader.load = &GameData_LoadForStartUp;
  g_RunGameLoader.free = &GameData_Free;
}
