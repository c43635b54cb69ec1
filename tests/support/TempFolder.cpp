/*
 * Makes uniquely named folders and switches the process-wide current folder, with each destructor
 * undoing its constructor's work.
 */
#include "support/TempFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Symbolic links are resolved, so the path matches what current_path() reports inside the
  // folder.
  m_path = std::filesystem::canonical(pattern);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(m_path, ec);
}

void TempFolder::WriteFile(const std::string& relative, const std::string& content) const {
  auto p = m_path / relative;
  // A stream creates no folders: "a/b.txt" needs "a" first.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

std::string TempFolder::ReadFile(const std::string& relative) const {
  std::ifstream in(m_path / relative, std::ios::binary);
  std::stringstream ss;
  // A file that can't be opened yields an empty string.
  ss << in.rdbuf();
  return ss.str();
}

bool TempFolder::Exists(const std::string& relative) const { return std::filesystem::exists(m_path / relative); }

ScopedCurrentFolder::ScopedCurrentFolder(const std::filesystem::path& folder)
    : m_previous(std::filesystem::current_path()) {
  std::filesystem::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  std::error_code ec;
  std::filesystem::current_path(m_previous, ec);
}
