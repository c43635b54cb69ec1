/*
 * Cuts names apart purely as text, without touching the file system.
 */
#include "Platform/FileName.h"

#include <cctype>

std::string File_GetName(const char* name) {
  if (!name) return {};
  const std::string s = name;
  const size_t at = s.find_last_of("\\/");
  return at == std::string::npos ? s : s.substr(at + 1);
}

std::string File_GetExtension(const char* name) {
  if (!name) return {};
  const std::string s = name;
  const size_t dot = s.rfind('.');
  return dot == std::string::npos ? std::string() : s.substr(dot);
}

std::string File_GetDrive(const char* name) {
  // The tests run in order, so an empty name stops at its terminator and name[1] is not read.
  if (!name || !std::isalpha(static_cast<unsigned char>(name[0])) || name[1] != ':') return {};
  return std::string(name, 2);
}
