/*
 * Sizes the owned lists of the extension tree and reads them through one checked lookup, so a
 * wrong index gives null.
 */
#include "Files/Extension/Extension_Class.h"

#include <cstdio>

#include "Platform/Random.h"

namespace {

// Shrinking destroys the objects past the new end, and pointers to them dangle; the remaining ones
// keep their address.
template <typename T>
void Resize(std::vector<std::unique_ptr<T>>& list, int32_t n) {
  const size_t count = n < 0 ? 0 : static_cast<size_t>(n);
  if (count < list.size()) list.resize(count);
  while (list.size() < count) list.push_back(std::make_unique<T>());
}

template <typename T>
T* At(const std::vector<std::unique_ptr<T>>& list, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < list.size() ? list[size_t(i)].get() : nullptr;
}

}  // namespace

void CExtensionFile::SetFunctionCount(int32_t n) { Resize(m_functions, n); }
CExtensionFunction* CExtensionFile::GetFunction(int32_t i) const { return At(m_functions, i); }
void CExtensionFile::SetConstantCount(int32_t n) { Resize(m_constants, n); }
CExtensionPackage::CExtensionPackage() {
  char name[32];
  // Every package built takes one Random_Int draw, even when the loader then replaces the name.
  std::snprintf(name, sizeof name, "temp%d", static_cast<int>(Random_Int(999)));
  m_name = name;
}

void CExtensionPackage::SetFileCount(int32_t n) { Resize(m_files, n); }
CExtensionFile* CExtensionPackage::GetFile(int32_t i) const { return At(m_files, i); }
