// Zip extraction into the save area, over libzip.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/IO/FileAccess.h"
#include "Files/Run/Run_Requests.h"
#include "Linux/Archive/ZipLibrary.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Largest entry extracted: the buffer holds the whole entry.
constexpr zip_uint64_t kMaxEntrySize = zip_uint64_t(1) << 31;
// Longest joined path, folder and entry name together, that is handed to the save writer; a longer
// one ends in the failed-write message.
constexpr size_t kMaxEntryPath = 1023;
// An entry of 5 MiB whose reads fill the buffer grows it from 1 to 2, 4 and then 5 MiB, the last
// doubling being cut to the entry's size.
constexpr size_t kFirstReadBytes = size_t(1) << 20;

// An entry name must stay under the target folder: neither absolute (a
// leading separator or a drive) nor holding a ".." part.
bool EntryNameSafe(const char* name) {
  if (!name || !*name) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  // A colon in second place is refused whatever the first character is, so "a:b" fails as well as
  // "C:/x".
  if (std::strlen(name) >= 2 && name[1] == ':') return false;
  const char* part = name;
  // The loop takes in the terminating null, so the last part is tested like the others: "a/.." is
  // refused, while "a/..b" passes because its last part is three characters long.
  for (const char* p = name;; p++) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*p == '\0') break;
      part = p + 1;
    }
  }
  return true;
}

void ExtractEntry(const ZipLibrary& zip, zip_t* archive, zip_uint64_t index, const char* name, const char* targetFolder) {
  zip_stat_t st;
  zip.stat_init(&st);
  // Without ZIP_STAT_SIZE the size field holds no usable value, and everything below depends on
  // it.
  if (zip.stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return;
  // Directory entries have size 0 and end here; an empty file does too, so nothing is created for
  // it.
  if (st.size == 0) return;
  // A null name is refused here as well, so the code below can use name without testing it.
  if (!EntryNameSafe(name)) {
    g_ReleaseConsole->Output("UNZIP: Refused entry name outside the target folder: %s\n", name ? name : "");
    return;
  }
  if (st.size > kMaxEntrySize) {
    g_ReleaseConsole->Output("UNZIP: Entry too large: %s\n", name);
    return;
  }
  // Opened only after the checks, so none of the returns above has a file to close.
  zip_file_t* file = zip.fopen_index(archive, index, 0);
  if (!file) return;
  const size_t size = static_cast<size_t>(st.size);
  // The size is what the archive claims: the buffer grows with the data that
  // really comes (doubling, never past the size), so a few bytes that claim
  // 2 GB never take 2 GB.
  size_t capacity = std::min(size, kFirstReadBytes);
  auto* buffer = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(capacity));
  size_t done = 0;
  // Here done <= capacity <= size holds, and the growth step leaves room for at least one byte in
  // each read.
  while (done < size) {
    if (done == capacity) {
      capacity = std::min(size, capacity * 2);
      buffer = static_cast<uint8_t*>(MEM_REALLOC(buffer, capacity));
    }
    const zip_int64_t got = zip.fread(file, buffer + done, capacity - done);
    // A read shorter than the room left only prints this; the loop goes on as long as bytes keep
    // coming.
    if (got < static_cast<zip_int64_t>(capacity - done)) std::printf("read underflow detected\n");
    // 0 is the end of the data and a negative value an error; both leave done below size, which
    // the check after the loop reports.
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  zip.fclose(file);
  std::string path = std::string(targetFolder ? targetFolder : "") + "/" + name;
  if (done < size) {
    g_ReleaseConsole->Output("UNZIP: Short read of entry %s (%zu of %zu bytes), not written\n", name, done, size);
  } else if (path.size() > kMaxEntryPath || !File_WriteSaveFile(path.c_str(), buffer, size)) {
    g_ReleaseConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
  }
  MEM_FREE(buffer);
}

}  // namespace

// Gives the number of entries in the archive, not of files written: refused, empty and failed
// entries count too.
int32_t Command_ZipUnzip(const char* archivePath, const char* targetFolder, int32_t nameSlots, char* names,
                         size_t slotSize) {
  const ZipLibrary* library = ZipLibrary_Get();
  int error = 0;
  // A missing library leaves archive null as well, so the return below also guards the dereference
  // of library.
  zip_t* archive = archivePath && library ? library->open(archivePath, 0, &error) : nullptr;
  if (!archive) {
    g_ReleaseConsole->Output("Unable to open %s for decompression\n", archivePath ? archivePath : "");
    return 0;
  }
  const ZipLibrary& zip = *library;
  const zip_int64_t count = zip.get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; i++) {
    const char* name = zip.get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    // Entry i fills slot i, cut to fit: with slots of 256 bytes, entry 3 starts at byte 768.
    // Entries beyond the slots are still extracted.
    if (names && slotSize > 0 && i < nameSlots)
      std::snprintf(names + size_t(i) * slotSize, slotSize, "%s/%s", targetFolder ? targetFolder : "",
                    name ? name : "");
    ExtractEntry(zip, archive, static_cast<zip_uint64_t>(i), name, targetFolder);
  }
  // Closes the archive without writing anything back to it.
  zip.discard(archive);
  return count > 0 ? static_cast<int32_t>(count) : 0;
}

namespace {

TESSARO_BUILTIN(F_ZipUnzip) {
  const char* archiveName = Arg_GetString(args, 0);
  std::string archive;
  char path[FILE_PATH_MAX];
  // The save area first, then the program folder, else the save area.
  if (File_SaveExists(archiveName)) {
    File_SavePath(path, sizeof path, archiveName);
  } else if (File_BundleExists(archiveName)) {
    File_BundlePath(path, sizeof path, archiveName);
  } else {
    File_SavePath(path, sizeof path, archiveName);
  }
  // Copied out because path is filled again for the target folder.
  archive = path;
  const char* folderName = Arg_GetString(args, 1);
  File_SavePath(path, sizeof path, folderName);
  std::string folder = path;
  if (archive.empty()) {
    g_ReleaseConsole->Output("Unable to open %s for decompression\n", archiveName ? archiveName : "");
    RValue_SetReal(result, 0);
    return;
  }
  // An empty folder would turn entry "a" into the path "/a", so it ends here.
  if (folder.empty()) {
    g_ReleaseConsole->Output("UNZIP: Target folder refused: %s\n", folderName ? folderName : "");
    RValue_SetReal(result, 0);
    return;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  RValue_SetReal(result, Command_ZipUnzip(archive.c_str(), folder.c_str(), 0, nullptr, 0));
}

}  // namespace

void Zip_RegisterFunctions() { Function_Add("zip_unzip", F_ZipUnzip, 2); }
