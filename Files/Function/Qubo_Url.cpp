// url_open and its spellings: saved and included files by name, addresses
// through the desktop's opener, started as a program of its own with the
// address as one argument word (no command interpreter between).
#include "Files/Function/Qubo_Url.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/IO/FileAccess.h"
#include "Linux/Process/Process.h"
#include "Platform/Console.h"

namespace {

// The longest file address url_open makes from a saved or included file.
constexpr size_t kLongestFileUrl = 1024;

double Fail(const char* reason) {
  g_ReleaseConsole->Output("%s\n", reason);
  Error_Report("Could not launch openUrl");
  return 1;
}

bool SchemeIs(const std::string& url, size_t colon, const char* scheme) {
  return colon == std::strlen(scheme) && strncasecmp(url.c_str(), scheme, colon) == 0;
}

// Local files are opened only from the addresses url_open makes itself.
double OpenURL(const char* text, bool localFile) {
  const std::string url = OS_NormaliseURL(text);
  for (unsigned char c : url)
    if (c == '"' || c < 0x20 || c == 0x7F) return Fail("OpenURL: Refused an address with a quote or control character.");
  const size_t colon = url.find(':');
  std::string target;
  if (colon != std::string::npos && localFile && SchemeIs(url, colon, "file")) {
    const size_t path = url.find_first_not_of('/', colon + 1);
    target = "/" + (path == std::string::npos ? std::string() : url.substr(path));
  } else if (colon != std::string::npos &&
             (SchemeIs(url, colon, "http") || SchemeIs(url, colon, "https") || SchemeIs(url, colon, "mailto"))) {
    target = url;
  } else {
    return Fail("OpenURL: Refused an address whose protocol is not opened here.");
  }
  const std::string folder = File_WorkingDirectory();
  if (!Process_Open(target.c_str(), folder.empty() ? nullptr : folder.c_str()))
    return Fail("OpenURL: ShellExecute failed.");
  return 0;
}

// A bare name of a saved or included file as a file address; "" when it is
// in neither place (or its address would be too long).
bool FileUrl(const char* name, std::string* url) {
  char path[FILE_PATH_MAX];
  path[0] = '\0';
  if (File_SaveExists(name)) {
    File_SavePath(path, sizeof path, name);
  } else if (File_BundleExists(name)) {
    File_BundlePath(path, sizeof path, name);
  } else {
    return false;
  }
  *url = std::string("file:/") + path;
  if (url->size() >= kLongestFileUrl) url->clear();
  return true;
}

void OpenUrlBuiltin(RValue* result, int32_t argc, RValue* args) {
  RValue_SetReal(result, 0);
  if (argc != 1) return Error_Report("Illegal argument count");
  if (args[0].Kind() != VALUE_STRING) return Error_Report("Illegal argument type");
  const char* text = Arg_GetString(args, 0);
  const char* colon = std::strchr(text, ':');
  if (!colon || colon - text == 1) {
    std::string url;
    if (!FileUrl(text, &url))
      return Error_Report(
          "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
          "file.");
    if (!url.empty()) return RValue_SetReal(result, OpenURL(url.c_str(), true));
  }
  if (strncasecmp(text, "file:/", 6) == 0) return Error_Report("file URI protocol not support.");
  RValue_SetReal(result, OS_OpenURL(text));
}

}  // namespace

std::string OS_NormaliseURL(const char* url) {
  std::string s = url ? url : "";
  std::replace(s.begin(), s.end(), '\\', '/');
  size_t at = 0;
  while ((at = s.find("//", at)) != std::string::npos) {
    if (at > 0 && s[at - 1] == ':') {
      ++at;
    } else {
      s.erase(at, 1);
    }
  }
  return s;
}

double OS_OpenURL(const char* url) { return OpenURL(url, false); }

TESSARO_BUILTIN(F_url_open) { OpenUrlBuiltin(result, argc, args); }
TESSARO_BUILTIN(F_url_open_ext) { OpenUrlBuiltin(result, std::min(argc, 1), args); }
TESSARO_BUILTIN(F_url_open_full) { OpenUrlBuiltin(result, std::min(argc, 1), args); }
TESSARO_BUILTIN(F_url_get_domain) { RValue_SetString(result, "localhost"); }
