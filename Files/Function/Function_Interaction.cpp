// The interaction family: modal and asynchronous dialogs, message boxes, file
// dialogs, the high-score table, and the legacy splash and message settings.
// The family's keyboard, mouse and io rows follow in IO_RegisterFunctions.
#include <cstdio>
#include <string>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/FileDialog.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Font/Text.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/IO/FileAccess.h"
#include "Files/IO/IO_Main.h"
#include "Files/Option/HighScore.h"
#include "Platform/GameData.h"
#include "Files/Variable/Variable_Globals.h"
#include "Linux/Dialog/Dialog.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// Implements the built-ins that talk to the player: dialogs, splash screens and high scores.
// Blocking dialogs turn their arguments into text, open the dialog inside a DebugDialogScope,
// store the answer and then call IO_Clear; the async ones hand the text to InputQuery and return
// its number at once. Splash setters write into this one shared record, which keeps its values
// between calls, and the older show_ built-ins change it too before passing on to the splash ones.
// InitInteractionFunctions sets the caption the dialogs read and adds the table that makes the
// built-ins known by name.
SplashSettings s_splash;

// The value as text whatever its kind, with the legacy '#' rule applied.
std::string TextForm(const RValue* v) {
  // A string is copied directly and other kinds go through a TextBuffer, so a default of 5 reaches
  // a dialog as "5". The TextBuffer has to be freed by hand, after its text has been copied.
  std::string text;
  if (v->Kind() == VALUE_STRING) {
    const char* s = RValue_GetString(v);
    text = s ? s : "";
  } else {
    TextBuffer buffer;
    RValue_ToText(&buffer, v);
    text = buffer.Text();
    buffer.Free();
  }
  String_ConvertHashNewlines(text.data());
  // The conversion edits the characters in place behind the string's back, so the length is
  // measured again up to the first terminator. Without this, size() could still count bytes past
  // the end of the new text.
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

// Asked for at each dialog, not stored, so a caption changed during the game shows up in the next
// one.
const char* Caption() { return Window_GetCaption(); }

// "Show modal dialog" and "Show error" reach an attached debugger in layer
// mode when the game is not a debug build.
void TellDebugger(const char* what) {
  if (g_LayerMode && !g_DebugMode) Debug_QueueMessage(1, "%s", what);
}

void NotImplemented(const char* line) { g_ReleaseConsole->Output("%s", line); }

// Sets the number without releasing an earlier value first, unlike SetReal of the http built-ins.
// It suits a result that is written once per call, as the built-ins here do.
void Real(RValue* result, double d) { RValue_SetReal(result, d); }

}  // namespace

// Hands out the record itself, not a copy: a write through this reference changes what the splash
// built-ins work with.
SplashSettings& Splash_Settings() { return s_splash; }

// ---------------------------------------------------------------------------
// Dialogs and messages

TESSARO_BUILTIN(F_show_message) {
  const std::string text = TextForm(&args[0]);
  TellDebugger("Show modal dialog");
  // As every message box: a headless run or "-noerrors" writes it to the log.
  if (g_HeadlessRun || !g_ErrorDialogsEnabled) g_ReleaseConsole->Output("%s\n", text.c_str());
  else {
    const DebugDialogScope debugger;
    Dialog_ShowMessage(Caption(), text.c_str());
  }
  // Comes after the dialog has returned; clearing earlier would miss input that arrives while it
  // is open.
  IO_Clear();
}

TESSARO_BUILTIN(F_show_question) {
  const std::string text = TextForm(&args[0]);
  TellDebugger("Show modal dialog");
  {
    // The inner block ends the debugger scope as soon as the player has answered, before the input
    // is cleared.
    const DebugDialogScope debugger;
    Real(result, Dialog_ShowQuestion(Caption(), text.c_str()) ? 1.0 : 0.0);
  }
  IO_Clear();
}

TESSARO_BUILTIN(F_show_message_async) {
  const std::string text = TextForm(&args[0]);
  // Nothing blocks here, so there is no debugger scope or notice; the result is the number
  // InputQuery returns for the request.
  Real(result, InputQuery_QueueMessageRequest(Caption(), text.c_str()));
  IO_Clear();
}

TESSARO_BUILTIN(F_show_question_async) {
  const std::string text = TextForm(&args[0]);
  Real(result, InputQuery_ShowQuestionAsync(Caption(), text.c_str()));
  IO_Clear();
}

TESSARO_BUILTIN(F_get_integer) {
  const std::string prompt = Arg_GetString(args, 0);
  // The default may be of any kind and gets the '#' rule, while the prompt is read as a string and
  // passed on without that rule being applied here.
  const std::string def = TextForm(&args[1]);
  char* answer = nullptr;
  bool answered;
  {
    const DebugDialogScope debugger;
    answered = Dialog_GetString(Caption(), prompt.c_str(), def.c_str(), &answer);
  }
  // Set when the dialog was answered; otherwise the result stays as the caller passed it in. The
  // answer is freed on both paths, which is why it starts as null.
  if (answered) Real(result, Dialog_LeadingNumber(answer));
  MEM_FREE(answer);
  IO_Clear();
}

TESSARO_BUILTIN(F_get_string) {
  const std::string prompt = Arg_GetString(args, 0);
  const std::string def = TextForm(&args[1]);
  char* answer = nullptr;
  bool answered;
  {
    const DebugDialogScope debugger;
    answered = Dialog_GetString(Caption(), prompt.c_str(), def.c_str(), &answer);
  }
  // Unlike get_integer, this one stores a result on both paths, so a dismissed dialog still yields
  // a string.
  if (answered) RValue_SetString(result, answer);
  else RValue_SetString(result, "");
  MEM_FREE(answer);
  IO_Clear();
}

// Serves get_integer_async as well, through a second row in the table. Both names therefore queue
// the same text request, and no number is parsed from the default or the answer here.
TESSARO_BUILTIN(F_get_string_async) {
  const std::string prompt = Arg_GetString(args, 0);
  const std::string def = TextForm(&args[1]);
  Real(result, InputQuery_GetStringAsync(Caption(), prompt.c_str(), def.c_str()));
}

TESSARO_BUILTIN(F_get_login_async) {
  const std::string user = Arg_GetString(args, 0);
  const std::string password = Arg_GetString(args, 1);
  Real(result, InputQuery_GetLoginAsync(user.c_str(), password.c_str()));
}

namespace {

// Shared body of the four file dialog built-ins. The argc given here is a constant from the
// wrapper, not the script's own count: 2 leaves folder and title null, 4 reads both from the
// arguments.
void FileDialog(RValue* result, RValue* args, int32_t argc, bool save) {
  const std::string filter = Arg_GetString(args, 0), name = Arg_GetString(args, 1);
  std::string folder, title;
  if (argc >= 4) {
    folder = Arg_GetString(args, 2);
    title = Arg_GetString(args, 3);
  }
  // Null, not an empty string, tells the dialog that no folder was given; the title follows the
  // same rule.
  const char* f = argc >= 4 ? folder.c_str() : nullptr;
  const char* t = argc >= 4 ? title.c_str() : nullptr;
  const char* path = save ? Dialog_GetSaveFileName(filter.c_str(), name.c_str(), f, t)
                          : Dialog_GetOpenFileName(filter.c_str(), name.c_str(), f, t);
  // A chosen path joins the save list after a save dialog and the bundle list after an open
  // dialog. Null means nothing was chosen, and then neither list changes.
  if (path) PathList_Add(save ? &g_SaveAllowList : &g_BundleAllowList, path, false);
  RValue_SetString(result, path ? path : "");
  IO_Clear();
}

}  // namespace

TESSARO_BUILTIN(F_get_open_filename) { FileDialog(result, args, 2, false); }
TESSARO_BUILTIN(F_get_open_filename_ext) { FileDialog(result, args, 4, false); }
TESSARO_BUILTIN(F_get_save_filename) { FileDialog(result, args, 2, true); }
TESSARO_BUILTIN(F_get_save_filename_ext) { FileDialog(result, args, 4, true); }

TESSARO_BUILTIN(F_show_error) {
  const std::string text = Arg_GetString(args, 0);
  (void)Arg_GetBool(args, 1);  // the abort flag changes nothing
  // The game's text is passed as an argument, not as the format, so a text like "100%d" is shown
  // as written.
  Error_Report("%s", text.c_str());
  TellDebugger("Show error");
}

TESSARO_BUILTIN(F_get_color) {
  NotImplemented("get_color(def) is not implemented\n");
  Real(result, 0.0);
  IO_Clear();
}
TESSARO_BUILTIN(F_get_directory) {
  NotImplemented("get_directory(dname) not implemented.\n");
  RValue_SetString(result, "");
  IO_Clear();
}
TESSARO_BUILTIN(F_get_directory_alt) {
  NotImplemented("get_directory_alt(capt,root) not implemented.\n");
  RValue_SetString(result, "");
  IO_Clear();
}
TESSARO_BUILTIN(F_show_menu) {
  NotImplemented("show_menu(str,default) not implemented.\n");
  Real(result, 0.0);
  IO_Clear();
}
TESSARO_BUILTIN(F_show_menu_pos) {
  NotImplemented("show_menu_pos(X,Y,str,default) not implemented.\n");
  Real(result, 0.0);
  IO_Clear();
}
TESSARO_BUILTIN(F_show_message_ext) {
  NotImplemented("show_message_ext(str,but1,but2,but3) not impleneted\n");
  Real(result, 1.0);
  IO_Clear();
}
TESSARO_BUILTIN(F_show_info) {
  NotImplemented("show_info(str) not supported\n");
  IO_Clear();
}
TESSARO_BUILTIN(F_load_info) {
  NotImplemented("load_info(str) not supported\n");
  Real(result, 0.0);
}

// Expands to a built-in that logs its line and does nothing more: result and input state are left
// alone.
#define MESSAGE_SETTING(fn, line) \
  TESSARO_BUILTIN(fn) { NotImplemented(line); }
MESSAGE_SETTING(F_message_background, "message_background(back) not impleneted\n")
MESSAGE_SETTING(F_message_button, "message_button(spr) not impleneted\n")
MESSAGE_SETTING(F_message_alpha, "message_alpha(alpha) not impleneted\n")
MESSAGE_SETTING(F_message_text_font, "message_text_font(name,size,color,style) not impleneted\n")
MESSAGE_SETTING(F_message_button_font, "message_button_font(name,size,color,style) not impleneted\n")
MESSAGE_SETTING(F_message_input_font, "message_input_font(name,size,color,style) not impleneted\n")
MESSAGE_SETTING(F_message_mouse_color, "message_mouse_color(col) not impleneted\n")
MESSAGE_SETTING(F_message_input_color, "message_input_color(col) not impleneted\n")
MESSAGE_SETTING(F_message_position, "message_position(x,y) not impleneted\n")
MESSAGE_SETTING(F_message_size, "message_size(w,h)not impleneted\n")
MESSAGE_SETTING(F_message_caption, "message_caption(show,str) not impleneted\n")
#undef MESSAGE_SETTING

// ---------------------------------------------------------------------------
// Splash settings and the legacy show built-ins

TESSARO_BUILTIN(F_splash_set_caption) { s_splash.caption = Arg_GetString(args, 0); }
// Expands to a built-in that stores its argument as a Boolean in the named field of s_splash. The
// value lasts until another setter, or one of show_image, show_video and show_text, replaces it.
#define SPLASH_FLAG(fn, field) \
  TESSARO_BUILTIN(fn) { s_splash.field = Arg_GetBool(args, 0); }
SPLASH_FLAG(F_splash_set_fullscreen, fullScreen)
SPLASH_FLAG(F_splash_set_border, border)
SPLASH_FLAG(F_splash_set_adapt, adapt)
SPLASH_FLAG(F_splash_set_top, top)
SPLASH_FLAG(F_splash_set_main, main)
SPLASH_FLAG(F_splash_set_cursor, cursor)
SPLASH_FLAG(F_splash_set_interrupt, interrupt)
SPLASH_FLAG(F_splash_set_stop_key, stopKey)
SPLASH_FLAG(F_splash_set_stop_mouse, stopMouse)
#undef SPLASH_FLAG
TESSARO_BUILTIN(F_splash_set_color) { s_splash.colour = Arg_GetInt32(args, 0); }
TESSARO_BUILTIN(F_splash_set_scale) { s_splash.scale = Arg_GetReal(args, 0); }
TESSARO_BUILTIN(F_splash_set_size) {
  s_splash.width = Arg_GetInt32(args, 0);
  s_splash.height = Arg_GetInt32(args, 1);
}

TESSARO_BUILTIN(F_splash_show_video) {
  const std::string file = Arg_GetString(args, 0);
  // A false return is reported as an error, and the input is cleared whether the video played or
  // not.
  if (!Splash_ShowVideo(file.c_str(), Arg_GetBool(args, 1))) Error_Report("Video file not found (or name too long).");
  IO_Clear();
}
TESSARO_BUILTIN(F_splash_show_image) {
  const std::string file = Arg_GetString(args, 0);
  if (!Splash_ShowImage(file.c_str(), Arg_GetInt32(args, 1))) Error_Report("Image file not found.");
  IO_Clear();
}
TESSARO_BUILTIN(F_splash_show_text) {
  const std::string file = Arg_GetString(args, 0);
  if (!Splash_ShowText(file.c_str(), Arg_GetInt32(args, 1))) Error_Report("Text file not found.");
  IO_Clear();
}
// Takes file, full screen flag and a last number, and maps them onto the two-argument splash form:
// arguments {file, 1, 500} become {file, 500} with fullScreen true and main false. The two flags
// are set before the call because the splash built-in has no arguments for them, and they stay
// changed afterwards.
TESSARO_BUILTIN(F_show_image) {
  s_splash.fullScreen = Arg_GetBool(args, 1);
  s_splash.main = !s_splash.fullScreen;
  RValue rest[2] = {args[0], args[2]};
  F_splash_show_image(result, self, other, 2, rest);
}
TESSARO_BUILTIN(F_show_video) {
  s_splash.fullScreen = Arg_GetBool(args, 1);
  s_splash.main = !s_splash.fullScreen;
  RValue rest[2] = {args[0], args[2]};
  F_splash_show_video(result, self, other, 2, rest);
}
TESSARO_BUILTIN(F_show_text) {
  s_splash.fullScreen = Arg_GetBool(args, 1);
  s_splash.main = !s_splash.fullScreen;
  // This form has a colour as its third argument, so the number passed on is args[3], not args[2]
  // as in show_image and show_video.
  s_splash.colour = Arg_GetInt32(args, 2);
  RValue rest[2] = {args[0], args[3]};
  F_splash_show_text(result, self, other, 2, rest);
}

// ---------------------------------------------------------------------------
// High scores

TESSARO_BUILTIN(F_highscore_add) {
  const std::string name = Arg_GetString(args, 0);
  HighScore_Add(name.c_str(), Arg_GetInt32(args, 1));
}
TESSARO_BUILTIN(F_highscore_add_current) {
  // Uses a fixed name with the current global score, so entries added this way differ in their
  // score alone.
  HighScore_Add("DEFAULT", g_Score);
  IO_Clear();
}
TESSARO_BUILTIN(F_highscore_clear) { HighScore_Clear(); }
// Positions count from 1, as in the loop of draw_highscore.
TESSARO_BUILTIN(F_highscore_value) { Real(result, HighScore_GetScore(Arg_GetInt32(args, 0))); }
TESSARO_BUILTIN(F_highscore_name) {
  const char* name = HighScore_GetName(Arg_GetInt32(args, 0));
  RValue_SetString(result, name ? name : "");
}

TESSARO_BUILTIN(F_draw_highscore) {
  const int32_t x1 = Arg_GetInt32(args, 0), y1 = Arg_GetInt32(args, 1);
  const int32_t x2 = Arg_GetInt32(args, 2), y2 = Arg_GetInt32(args, 3);
  // The height is split into ten rows, rounding toward zero: y1 100 and y2 300 give a step of 20
  // and rows at 100, 120, 140 and so on. The difference is taken in 64 bits because two far apart
  // 32-bit values can overflow; a tenth of it fits in 32 bits again. With y2 above y1 on the
  // screen the step is negative and the rows run upward.
  const int32_t step = int32_t((int64_t(y2) - y1) / 10);
  int64_t y = y1;
  for (int32_t position = 1; position <= HIGHSCORE_COUNT; ++position, y += step) {
    const char* name = HighScore_GetName(position);
    // A position without a name draws an empty one, and its score is still drawn beside it.
    Text_Draw(float(x1), float(y), name ? name : "", -1, -1);
    // The longest 32-bit value, "-2147483648", needs 12 bytes with its terminator.
    char score[16];
    std::snprintf(score, sizeof score, "%d", HighScore_GetScore(position));
    // Right-aligns the score on x2: with x2 at 400 and a text 36 wide, drawing starts at 364.
    Text_Draw(float(x2 - Text_Width(score, -1)), float(y), score, -1, -1);
  }
}

TESSARO_BUILTIN(F_highscore_show) {
  (void)Arg_GetInt32(args, 0);
  IO_Clear();
}
TESSARO_BUILTIN(F_highscore_show_ext) {
  HighScoreDisplay& d = HighScore_Display();
  (void)Arg_GetInt32(args, 0);
  d.background = Arg_GetInt32(args, 1);
  d.border = Arg_GetBool(args, 2);
  // Fills the second and third colour and leaves colours[0] as it was; highscore_set_colors is the
  // one that writes all three.
  d.colours[1] = Arg_GetUint32(args, 3);
  d.colours[2] = Arg_GetUint32(args, 4);
  d.fontName = Arg_GetString(args, 5);
  d.fontSize = Arg_GetReal(args, 6);
  IO_Clear();
}
TESSARO_BUILTIN(F_highscore_set_background) { HighScore_Display().background = Arg_GetInt32(args, 0); }
TESSARO_BUILTIN(F_highscore_set_border) { HighScore_Display().border = Arg_GetBool(args, 0); }
TESSARO_BUILTIN(F_highscore_set_colors) {
  for (int i = 0; i < 3; ++i) HighScore_Display().colours[i] = Arg_GetUint32(args, i);
}
TESSARO_BUILTIN(F_highscore_set_font) {
  const std::string name = Arg_GetString(args, 0);
  // An empty name keeps the current font, and the size is then ignored too, so name and size
  // change together or not at all.
  if (!name.empty()) {
    HighScore_Display().fontName = name;
    HighScore_Display().fontSize = Arg_GetReal(args, 1);
  }
}
// Takes the second of its three arguments as the default name; the other two are not read.
TESSARO_BUILTIN(F_highscore_set_strings) { HighScore_SetDefaultName(Arg_GetString(args, 1)); }

namespace {

// Each row gives the script name, the handler and its argument count. Handlers read args by fixed
// index, so a count has to change together with the indexes its handler uses.
constexpr BuiltinRow kInteractionRows[] = {
    {"splash_set_caption", F_splash_set_caption, 1},
    {"splash_set_fullscreen", F_splash_set_fullscreen, 1},
    {"splash_set_border", F_splash_set_border, 1},
    {"splash_set_size", F_splash_set_size, 2},
    {"splash_set_adapt", F_splash_set_adapt, 1},
    {"splash_set_top", F_splash_set_top, 1},
    {"splash_set_color", F_splash_set_color, 1},
    {"splash_set_main", F_splash_set_main, 1},
    {"splash_set_scale", F_splash_set_scale, 1},
    {"splash_set_cursor", F_splash_set_cursor, 1},
    {"splash_set_interrupt", F_splash_set_interrupt, 1},
    {"splash_set_stop_key", F_splash_set_stop_key, 1},
    {"splash_set_stop_mouse", F_splash_set_stop_mouse, 1},
    {"splash_show_video", F_splash_show_video, 2},
    {"splash_show_image", F_splash_show_image, 2},
    {"splash_show_text", F_splash_show_text, 2},
    {"show_image", F_show_image, 3},
    {"show_video", F_show_video, 3},
    {"show_text", F_show_text, 4},
    {"show_message", F_show_message, 1},
    {"show_question", F_show_question, 1},
    {"show_message_async", F_show_message_async, 1},
    {"show_question_async", F_show_question_async, 1},
    {"show_error", F_show_error, 2},
    {"show_info", F_show_info, 0},
    {"load_info", F_load_info, 1},
    {"highscore_show", F_highscore_show, 1},
    {"highscore_set_background", F_highscore_set_background, 1},
    {"highscore_set_border", F_highscore_set_border, 1},
    {"highscore_set_font", F_highscore_set_font, 3},
    {"highscore_set_strings", F_highscore_set_strings, 3},
    {"highscore_set_colors", F_highscore_set_colors, 3},
    {"highscore_show_ext", F_highscore_show_ext, 7},
    {"highscore_clear", F_highscore_clear, 0},
    {"highscore_add", F_highscore_add, 2},
    {"highscore_add_current", F_highscore_add_current, 0},
    {"highscore_value", F_highscore_value, 1},
    {"highscore_name", F_highscore_name, 1},
    {"draw_highscore", F_draw_highscore, 4},
    {"show_message_ext", F_show_message_ext, 4},
    {"message_background", F_message_background, 1},
    {"message_button", F_message_button, 1},
    {"message_alpha", F_message_alpha, 1},
    {"message_text_font", F_message_text_font, 4},
    {"message_button_font", F_message_button_font, 4},
    {"message_input_font", F_message_input_font, 4},
    {"message_mouse_color", F_message_mouse_color, 1},
    {"message_input_color", F_message_input_color, 1},
    {"message_position", F_message_position, 2},
    {"message_size", F_message_size, 2},
    {"message_caption", F_message_caption, 2},
    {"show_menu", F_show_menu, 2},
    {"show_menu_pos", F_show_menu_pos, 4},
    {"get_integer", F_get_integer, 2},
    {"get_integer_async", F_get_string_async, 2},
    {"get_string", F_get_string, 2},
    {"get_string_async", F_get_string_async, 2},
    {"get_login_async", F_get_login_async, 2},
    {"get_color", F_get_color, 1},
    {"get_open_filename", F_get_open_filename, 2},
    {"get_save_filename", F_get_save_filename, 2},
    {"get_open_filename_ext", F_get_open_filename_ext, 4},
    {"get_save_filename_ext", F_get_save_filename_ext, 4},
    {"get_directory", F_get_directory, 1},
    {"get_directory_alt", F_get_directory_alt, 2},
};

}  // namespace

void InitInteractionFunctions() {
  // Gives the window its starting caption, which Caption() passes to the dialogs until something
  // else sets another.
  Window_SetCaption(kDialogCaption);
  Function_AddRows(kInteractionRows);
}
