/*
 * Answers cdaudio command strings from a table and hands everything else to the media layer's own
 * back end. Send logs the command, splits it into words, and then either looks up a status item or
 * treats the verb as a change of the "mode" entry.
 */
#include "support/ScriptedCdDrive.h"

#include <strings.h>

#include <cstring>

namespace {

// The command's words; cdaudio commands hold no quoted word.
std::vector<std::string> Words(const char* command) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = command;; ++p) {
    // The terminating zero counts as a separator too, so the last word is stored before the loop
    // ends.
    if (*p && *p != ' ' && *p != '\t') {
      word += *p;
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (!*p) break;
  }
  while (!words.empty() && (strcasecmp(words.back().c_str(), "wait") == 0 ||
                            strcasecmp(words.back().c_str(), "notify") == 0))
    words.pop_back();
  return words;
}

bool Is(const std::string& word, const char* text) { return strcasecmp(word.c_str(), text) == 0; }

}  // namespace

int32_t ScriptedCdDrive::Send(const char* command, const char* file, char* answer, uint32_t size) {
  if (!command) return MCI_OwnBackend()->Send(command, file, answer, size);
  log.emplace_back(command);
  // A command that comes with a file gets no words, so the size check below forwards it.
  const std::vector<std::string> w = file ? std::vector<std::string>{} : Words(command);
  if (w.size() < 2 || !Is(w[1], "cdaudio")) return MCI_OwnBackend()->Send(command, file, answer, size);
  const std::string& verb = w[0];
  if (Is(verb, "status")) {
    std::string item;
    for (size_t i = 2; i < w.size(); ++i) {
      std::string lower = w[i];
      for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      item += (item.empty() ? "" : " ") + lower;
    }
    // Keys in status must be lower case with single spaces: "STATUS cdaudio Media  Present wait"
    // looks up "media present".
    const auto found = status.find(item);
    if (item.empty() || found == status.end()) return MCI_ERROR_BAD_ARGUMENT;
    if (answer && size > 0) {
      std::strncpy(answer, found->second.c_str(), size - 1);
      // strncpy leaves no terminator when the text fills the buffer.
      answer[size - 1] = '\0';
    }
    return MCI_OK;
  }
  if (Is(verb, "play") || Is(verb, "resume")) status["mode"] = "playing";
  else if (Is(verb, "pause")) status["mode"] = "paused";
  else if (Is(verb, "stop")) status["mode"] = "stopped";
  else if (!Is(verb, "open") && !Is(verb, "close") && !Is(verb, "set") && !Is(verb, "seek"))
    return MCI_ERROR_UNRECOGNIZED_COMMAND;
  return MCI_OK;
}
