/*
 * Asks for a file path through the text input dialog and turns the answer into a full path.
 * Opening and saving share one routine, which shows the filter's descriptions as the prompt, adds
 * an extension when saving, resolves the path against a folder and checks it. The result is left
 * in a shared buffer, so a caller who needs it longer must copy it.
 */
#include "Files/Debug/FileDialog.h"

#include <cstring>
#include <string>

#include "Files/IO/FileAccess.h"
#include "Linux/Dialog/Dialog.h"

namespace {

char s_path[FILE_DIALOG_PATH_SIZE];

// The filter's descriptions ("Text files (*.txt)") for the prompt.
std::string FilterPrompt(const char* filter) {
  std::string prompt;
  if (!filter) return prompt;
  std::string f = filter;
  size_t start = 0;
  for (int i = 0; start <= f.size(); ++i) {
    size_t bar = f.find('|', start);
    if (bar == std::string::npos) bar = f.size();
    // The filter alternates description and pattern, so only even pieces are kept:
    // "Text|*.txt|All|*.*" gives "Text" and "All" on two lines.
    if (i % 2 == 0 && bar > start) prompt += (prompt.empty() ? "" : "\n") + f.substr(start, bar - start);
    start = bar + 1;
  }
  return prompt;
}

const char* Run(const char* filter, const char* defaultName, const char* folder, const char* title, bool save) {
  std::memset(s_path, 0, sizeof s_path);
  // One byte less than the buffer is copied, so the zero fill above always leaves an end mark.
  if (defaultName) std::strncpy(s_path, defaultName, sizeof s_path - 1);
  DialogField field{"File", s_path, false};
  if (!Dialog_EnterText(title ? title : (save ? "Save As" : "Open"), FilterPrompt(filter).c_str(), &field, 1))
    return nullptr;
  std::string path = field.text;
  if (path.empty()) return nullptr;
  if (save) {
    char ext[FILE_DIALOG_PATH_SIZE];
    const size_t slash = path.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the part after the last slash is searched, so a dot in a folder name does not pass for
    // an extension.
    if (leaf.find('.') == std::string::npos && FileDialog_DefaultExtension(filter, ext, sizeof ext)[0])
      path += std::string(".") + ext;
  }
  std::string base = folder && *folder ? folder : File_WorkingDirectory();
  if (base.empty()) base = "/";
  path = Path_Normalise(path, base);
  if (!save && !File_Exists(path.c_str())) return nullptr;
  // A path longer than the buffer is refused rather than cut.
  if (path.size() >= sizeof s_path) return nullptr;
  std::memcpy(s_path, path.c_str(), path.size() + 1);
  return s_path;
}

}  // namespace

const char* FileDialog_DefaultExtension(const char* filter, char* out, int size) {
  out[0] = 0;
  if (!filter || size <= 0) return out;
  const char* bar = std::strchr(filter, '|');
  if (!bar) return out;
  const char* dot = std::strchr(bar + 1, '.');
  if (!dot) return out;
  const char* end = std::strchr(dot + 1, '|');
  size_t n = end ? size_t(end - dot - 1) : std::strlen(dot + 1);
  // An extension too long for out is cut to size - 1 characters to leave room for the end mark.
  if (n >= size_t(size)) n = size_t(size) - 1;
  std::memcpy(out, dot + 1, n);
  out[n] = 0;
  return out;
}

const char* Dialog_GetOpenFileName(const char* filter, const char* defaultName, const char* folder, const char* title) {
  return Run(filter, defaultName, folder, title, false);
}

const char* Dialog_GetSaveFileName(const char* filter, const char* defaultName, const char* folder, const char* title) {
  return Run(filter, defaultName, folder, title, true);
}
