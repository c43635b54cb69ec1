/*
 * Gathers save and load items in two linked lists and hands a finished list to a request that does
 * the file work later. Between group begin and end the items collect; outside a group each item
 * starts at once under the name "default". The request then owns its items: the frame routine
 * reads or writes the files, the completion routine gives back buffer references and builds the
 * result map, and the destructor frees the items. Saves carry a copy of their bytes, while loads
 * hold a reference on their target buffer until completion.
 */
#include "Files/Buffer/Buffer_Async.h"

#include <climits>
#include <cstring>
#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/IO/FileAccess.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// Non-null exactly while a group is open; the add functions test it to decide whether to start at
// once.
char* s_groupName = nullptr;
// Items not yet started. At most one of the two lists has entries, because ItemBuffer refuses an
// item while the other list is in use.
BufferAsyncItem* s_saveItems = nullptr;
BufferAsyncItem* s_loadItems = nullptr;

// Options kept for other platforms' save dialogs; no effect here.
char* s_subtitle = nullptr;
char* s_slotTitle = nullptr;
bool s_showDialog = false;
int32_t s_savePadIndex = 0;
int32_t s_saveSlotSize = 0;
int32_t s_outOfSpaceMessage = 0;
int32_t s_accountIndex = -1;

// next is read before the item is deleted, as the link goes with it.
void FreeItems(BufferAsyncItem* item) {
  while (item) {
    BufferAsyncItem* next = item->next;
    MEM_FREE(item->fileName);
    MEM_FREE(item->data);
    delete item;
    item = next;
  }
}

// Gives back the reference a pending load took on its buffer.
void ReleaseReference(int32_t index) {
  if (index < 0 || index >= Buffer_Capacity()) {
    g_ReleaseConsole->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
    return;
  }
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    g_ReleaseConsole->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
    return;
  }
  // The count is held at zero after the report, since buffer_delete and later loads rely on it.
  if (--buffer->m_RefCount < 0) {
    g_ReleaseConsole->Output("Decrementing buffer ref count to less than zero\n");
    buffer->m_RefCount = 0;
  }
}

// Each load item took its own reference, so a buffer queued twice is released twice.
void ReleaseLoadReferences(const BufferAsyncItem* item) {
  for (; item; item = item->next) ReleaseReference(item->bufferIndex);
}

// The account index goes back to -1 with the group; the other options keep their values for later
// groups.
void CloseGroup() {
  s_accountIndex = -1;
  MEM_FREE(s_groupName);
  s_groupName = nullptr;
}

// The whole file, from the save area when it is there, else the program folder.
char* ReadFile(const std::string& name, size_t* length) {
  if (File_SaveExists(name.c_str())) return File_ReadSaveFile(name.c_str(), length);
  return File_ReadBundleFile(name.c_str(), length);
}

}  // namespace

// ---------------------------------------------------------------------------
ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncItem* items, const char* groupName, bool isSave)
    : HTTP_REQ_CONTEXT(nullptr, 0, Buffer_AsyncGroupDone, nullptr, nullptr, true),
      m_items(items),
      m_groupName(String_Duplicate(groupName)),
      m_isSave(isSave) {
  // The base constructor was given the completion routine; the frame routine that does the file
  // work is set here.
  m_frame = Buffer_AsyncGroupWork;
}

// The items die with the request, so the completion routine, which walks them, has to run before
// this.
ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
  FreeItems(m_items);
  m_items = nullptr;
  MEM_FREE(m_groupName);
  m_groupName = nullptr;
}

// Takes over the items whatever the outcome: they pass to the new request, or are freed when the
// group is refused. Returns the request id, or -1 on refusal.
int32_t Buffer_StartAsyncGroup(bool isSave, BufferAsyncItem* items, const char* groupName) {
  // A load of a single file cannot mix sources, so only lists of two or more are checked.
  if (!isSave && items && items->next) {
    int32_t files = 0, bundleFiles = 0;
    for (const BufferAsyncItem* item = items; item; item = item->next) {
      g_ReleaseConsole->Output("LOAD: checking file %s\n", item->fileName);
      ++files;
      if (File_BundleExists(item->fileName)) ++bundleFiles;
    }
    g_ReleaseConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", files, bundleFiles);
    // Of three files, none or all three may be in the bundle; one or two refuse the group.
    if (bundleFiles != 0 && bundleFiles != files) {
      // Refused: no completion will run, so the references go back now.
      ReleaseLoadReferences(items);
      FreeItems(items);
      Error_Report("Do not mix buffer loads from bundle and savedata in one group.");
      return -1;
    }
  }
  auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(items, groupName, isSave);
  return request->m_id;
}

void Buffer_AsyncGroupWork(HTTP_REQ_CONTEXT* base) {
  auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
  // The frame routine may be called again after the work is finished; this keeps the files from
  // being read or written twice.
  if (request->m_status.load() == HTTP_STATUS_COMPLETE) return;
  const std::string group = request->m_groupName ? request->m_groupName : "";
  for (BufferAsyncItem* item = request->m_items; item; item = item->next) {
    const std::string file = item->fileName ? item->fileName : "";
    const std::string path = group + "/" + file;
    if (request->m_isSave) {
      // A failed item marks the whole group as failed, but the remaining items are still
      // processed.
      if (!File_WriteSaveFile(path.c_str(), item->data, static_cast<size_t>(item->size))) request->m_groupStatus = 0;
      continue;
    }
    size_t length = 0;
    // The file is looked for under the group name first, then by its bare name: "default/a.bin",
    // then "a.bin".
    char* contents = ReadFile(path, &length);
    if (!contents) contents = ReadFile(file, &length);
    // Buffer_CopyMemory takes a signed 32-bit length, so a longer file counts as a failure.
    if (!contents || length > static_cast<size_t>(INT32_MAX)) {
      MEM_FREE(contents);
      request->m_groupStatus = 0;
      continue;
    }
    // The buffer is looked up again by index, as the item holds no pointer to it.
    if (IBuffer* buffer = Buffer_Get(item->bufferIndex))
      Buffer_CopyMemory(buffer, contents, static_cast<int32_t>(length), 0, item->size, item->offset,
                        buffer->m_Type == BUFFER_GROW, false, false);
    MEM_FREE(contents);
  }
  // Stored last and with release order, so that whoever sees the completed status with an
  // acquiring load also sees the buffer contents and m_groupStatus.
  request->m_status.store(HTTP_STATUS_COMPLETE, std::memory_order_release);
}

int32_t Buffer_AsyncGroupDone(HTTP_REQ_CONTEXT* base, void*, int32_t* mapIndex) {
  auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
  // Done for failed groups too, since every load item took a reference when it was queued. Without
  // it the buffers could never be deleted.
  if (!request->m_isSave) ReleaseLoadReferences(request->m_items);
  *mapIndex = DsMap_CreateWithPairs(3, "id", static_cast<double>(request->m_id), nullptr, "status",
                                    static_cast<double>(request->m_groupStatus), nullptr, "error",
                                    static_cast<double>(request->m_error), nullptr);
  return ASYNC_SUBTYPE_SAVE_LOAD;
}

// ---------------------------------------------------------------------------
namespace {

// The buffer an item of a save (or load) names, or null after the report:
// a group holds saves or loads, never both.
IBuffer* ItemBuffer(int32_t index, bool save) {
  if (save ? s_loadItems : s_saveItems) {
    Error_Report("mixing async save and loads in the same group");
    return nullptr;
  }
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) Error_Report("Illegal Buffer Index %d", index);
  return buffer;
}

// Takes the gathered save (or load) items and starts them as a group.
int32_t StartItems(bool save, const char* groupName) {
  // A reference to the list head, so that the list is emptied before the group starts. The items
  // then have one owner, and BufferAsync_Reset cannot free them a second time.
  BufferAsyncItem*& list = save ? s_saveItems : s_loadItems;
  BufferAsyncItem* items = list;
  list = nullptr;
  return Buffer_StartAsyncGroup(save, items, groupName);
}

}  // namespace

// Inside an open group this returns -1 even on success; the id comes from BufferAsync_GroupEnd.
int32_t BufferAsync_AddSave(int32_t index, const char* fileName, int32_t offset, int32_t size) {
  IBuffer* buffer = ItemBuffer(index, true);
  if (!buffer) return -1;
  // New items go to the front, so a group is worked through from the last item added to the first.
  // The data and size fields are filled by GetRange below.
  auto* item = new BufferAsyncItem{s_saveItems, index, String_Duplicate(fileName ? fileName : ""), nullptr, 0, offset};
  // The bytes are copied now: later changes to the buffer do not reach the file.
  buffer->GetRange(&item->data, &item->size, offset, size);
  s_saveItems = item;
  return s_groupName ? -1 : StartItems(true, "default");
}

int32_t BufferAsync_AddLoad(int32_t index, const char* fileName, int32_t offset, int32_t size) {
  IBuffer* buffer = ItemBuffer(index, false);
  if (!buffer) return -1;
  // The buffer cannot be deleted until the group completes.
  ++buffer->m_RefCount;
  // Here size is the amount asked for and data stays null; the file is read only when the request
  // runs.
  s_loadItems = new BufferAsyncItem{s_loadItems, index, String_Duplicate(fileName ? fileName : ""), nullptr, size, offset};
  return s_groupName ? -1 : StartItems(false, "default");
}

void BufferAsync_GroupBegin(const char* groupName) {
  if (s_groupName) {
    Error_Report("only one buffer group at a time");
    return;
  }
  const char* name = groupName ? groupName : "";
  // The name becomes the folder part of group + "/" + file, so a slash in it would change the
  // path.
  if (std::strpbrk(name, " \t\r\n\\/")) {
    Error_Report("Group name should not contain whitespace or slash characters.");
    return;
  }
  s_groupName = String_Duplicate(name);
}

int32_t BufferAsync_GroupEnd() {
  if (!s_groupName) {
    Error_Report("no matching buffer_group_begin");
    return -1;
  }
  // The group closes before anything is started or reported, so an error
  // does not leave it open for every later group.
  const std::string name = s_groupName;
  CloseGroup();
  if (s_loadItems) return StartItems(false, name.c_str());
  if (s_saveItems) return StartItems(true, name.c_str());
  Error_Report("no content in group to save");
  return -1;
}

// Returns 1 for the two titles and "showdialog", and 0 for every other name, known or not.
int32_t BufferAsync_GroupOption(const char* option, const RValue* value) {
  const char* name = option ? option : "";
  if (std::strcmp(name, "subtitle") == 0 || std::strcmp(name, "slottitle") == 0) {
    // The second letter tells the two names apart: 'u' in "subtitle", 'l' in "slottitle".
    char*& kept = name[1] == 'u' ? s_subtitle : s_slotTitle;
    // The new text is copied before the old one is freed, so the kept pointer never refers to
    // freed memory while the argument is read.
    char* text = String_Duplicate(Arg_GetString(value, 0));
    MEM_FREE(kept);
    kept = text;
    return 1;
  }
  if (std::strcmp(name, "showdialog") == 0) {
    s_showDialog = Arg_GetBool(value, 0);
    return 1;
  }
  if (std::strcmp(name, "temprloc") == 0) {
    const char* folder = Arg_GetString(value, 0);
    // Unlike the other options this one acts at once: it adds the folder to the save allow list.
    // An empty name is ignored.
    if (folder && *folder) PathList_Add(&g_SaveAllowList, folder, true);
    return 0;
  }
  struct IntegerOption {
    const char* name;
    int32_t* value;
  };
  static const IntegerOption kIntegers[] = {{"savepadindex", &s_savePadIndex},
                                            {"saveslotsize", &s_saveSlotSize},
                                            {"vita_outofspace_msg", &s_outOfSpaceMessage},
                                            {"accountindex", &s_accountIndex}};
  for (const IntegerOption& o : kIntegers) {
    if (std::strcmp(name, o.name) == 0) {
      *o.value = Arg_GetInt32(value, 0);
      return 0;
    }
  }
  g_ReleaseConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", name);
  return 0;
}

void BufferAsync_Reset() {
  CloseGroup();
  // The references go back before the items are freed, because the walk reads the buffer index
  // from each item. Requests already started own their items and are not touched here.
  ReleaseLoadReferences(s_loadItems);
  FreeItems(s_loadItems);
  FreeItems(s_saveItems);
  s_loadItems = s_saveItems = nullptr;
  MEM_FREE(s_subtitle);
  MEM_FREE(s_slotTitle);
  s_subtitle = s_slotTitle = nullptr;
  s_showDialog = false;
}
