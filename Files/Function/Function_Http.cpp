// The http_* built-ins and the result events of their requests.
#include "Files/Function/Function_Http.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/RValue.h"
#include "Files/Code/Function_Rows.h"
#include "Files/IO/FileAccess.h"
#include "Files/IO/Http.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Starts HTTP requests for the game and turns their outcome into ds maps for the async event. A
// request built-in sets its result to -1, checks its arguments, starts the request with one of
// three result handlers and returns the id; this helper releases the old value because the result
// is written twice. The handler later builds the map, frees the user record it was handed and
// returns ASYNC_SUBTYPE_HTTP. Custom headers come from a ds map, which can also shorten the body.
void SetReal(RValue* result, double d) {
  RValue_Free(result);
  RValue_SetReal(result, d);
}

bool UrlAllowed(const char* url) {
  return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// Fills the text place of a pair whose value is the number; a text pair passes 0.0 and its string
// instead.
const char* const kNone = nullptr;

int32_t OnTextResult(HTTP_REQ_CONTEXT* r, void* user, int32_t* mapIndex) {
  const int32_t length = r->m_dataLength.load();
  // The terminator goes inside the block: grow it by a byte when it is full.
  if (length >= r->m_dataCapacity.load()) {
    // With 512 bytes received in a block of 512, the block grows to 513 and the terminator lands
    // at index 512.
    r->m_pData = static_cast<char*>(MEM_REALLOC(r->m_pData, static_cast<size_t>(length) + 1));
    r->m_dataCapacity = length + 1;
  }
  if (r->m_pData) r->m_pData[length > 0 ? length : 0] = '\0';
  const char* text = r->m_pData ? r->m_pData : "";
  *mapIndex = DsMap_CreateWithPairs(6, "id", double(r->m_id), kNone, "url", 0.0, r->m_pURL ? r->m_pURL : "",
                                    "result", 0.0, text, "http_status", double(r->m_httpStatus.load()), kNone,
                                    "response_headers", double(r->m_mapIndex), kNone, "status",
                                    length < 1 ? -1.0 : 0.0, kNone);
  MEM_FREE(user);
  return ASYNC_SUBTYPE_HTTP;
}

// The user record is the path allocated by F_HttpGetFile; it is freed here, after the map has
// taken its text. Status reports whether the file was written, so an error page that was saved
// still gives 0 and the server's answer has to be read from http_status.
int32_t OnFileResult(HTTP_REQ_CONTEXT* r, void* user, int32_t* mapIndex) {
  char* name = static_cast<char*>(user);
  const int32_t length = r->m_dataLength.load();
  const bool written = name && File_WriteSaveFile(name, r->m_pData, length > 0 ? static_cast<size_t>(length) : 0);
  *mapIndex = DsMap_CreateWithPairs(6, "id", double(r->m_id), kNone, "url", 0.0, r->m_pURL ? r->m_pURL : "",
                                    "result", 0.0, name ? name : "", "http_status", double(r->m_httpStatus.load()),
                                    kNone, "response_headers", double(r->m_mapIndex), kNone, "status",
                                    written ? 0.0 : -1.0, kNone);
  MEM_FREE(name);
  return ASYNC_SUBTYPE_HTTP;
}

// The user record of a buffer result: the buffer's slot and the buffer it held
// when the request started (the slot may be freed and reused meanwhile).
struct BufferTarget {
  int32_t index;
  IBuffer* buffer;
};

int32_t OnBufferResult(HTTP_REQ_CONTEXT* r, void* user, int32_t* mapIndex) {
  auto* target = static_cast<BufferTarget*>(user);
  const int32_t length = r->m_dataLength.load();
  // A slot that was freed or refilled no longer yields the remembered pointer. The reply is then
  // not copied and no count is touched, but the map is still built, with result 0.
  IBuffer* buffer = Buffer_Get(target->index) == target->buffer ? target->buffer : nullptr;
  double position = 0;
  if (buffer && length > 0) {
    const int32_t end = Buffer_CopyMemory(buffer, r->m_pData, length, 0, length, 0, true, false, false);
    if (end >= 0) {
      // Leaves the buffer positioned just after the copied bytes, and the map reports the same
      // offset as its result. A negative end means the copy failed and keeps the position at 0.
      buffer->Seek(BUFFER_SEEK_START, end);
      position = end;
    }
  }
  *mapIndex = DsMap_CreateWithPairs(8, "id", double(r->m_id), kNone, "url", 0.0, r->m_pURL ? r->m_pURL : "",
                                    "result", position, kNone, "http_status", double(r->m_httpStatus.load()), kNone,
                                    "response_headers", double(r->m_mapIndex), kNone, "contentLength",
                                    double(length), kNone, "sizeDownloaded", double(length), kNone, "status",
                                    length < 1 ? -1.0 : 0.0, kNone);
  // Gives back the reference F_HttpRequest took when it started the request.
  if (buffer && --buffer->m_RefCount < 0)
    g_ReleaseConsole->Output("Decrementing buffer ref count to less than zero\n");
  delete target;
  return ASYNC_SUBTYPE_HTTP;
}

TESSARO_BUILTIN(F_HttpGet) {
  g_HttpLogErrors = true;
  SetReal(result, -1);
  const char* url = Arg_GetString(args, 0);
  if (!UrlAllowed(url)) return;
  int32_t id = -1;
  Http_Get(url, &OnTextResult, nullptr, nullptr, &id);
  SetReal(result, id);
}

TESSARO_BUILTIN(F_HttpGetFile) {
  g_HttpLogErrors = true;
  SetReal(result, -1);
  const char* url = Arg_GetString(args, 0);
  const char* name = Arg_GetString(args, 1);
  if (!UrlAllowed(url) || !name) return;
  char path[FILE_PATH_MAX];
  File_SavePath(path, sizeof path, name);
  if (!path[0]) return;
  File_CreateDirectoryForPath(path);
  const size_t n = std::strlen(path);
  // The path array ends with this call but the handler runs on the reply, so it gets a heap copy,
  // terminator included.
  char* copy = static_cast<char*>(MEM_ALLOC(n + 1));
  std::memcpy(copy, path, n + 1);
  int32_t id = -1;
  Http_Get(url, &OnFileResult, nullptr, copy, &id);
  SetReal(result, id);
}

TESSARO_BUILTIN(F_HttpPostString) {
  g_HttpLogErrors = true;
  SetReal(result, -1);
  const char* url = Arg_GetString(args, 0);
  const char* body = Arg_GetString(args, 1);
  if (!UrlAllowed(url)) return;
  int32_t id = -1;
  Http_Post(url, body ? body : "", &OnTextResult, nullptr, nullptr, &id);
  SetReal(result, id);
}

bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n") != nullptr; }

// The body argument selects one of four cases: a string is sent as text, a number naming no buffer
// sends nothing, a buffer with used bytes is sent, and an empty buffer receives the reply instead.
// The refusals come before a reference is taken or a target allocated, so they have nothing to
// undo.
TESSARO_BUILTIN(F_HttpRequest) {
  g_HttpLogErrors = true;
  SetReal(result, -1);
  const char* url = Arg_GetString(args, 0);
  const char* verb = Arg_GetString(args, 1);
  const bool textBody = args[3].Kind() == VALUE_STRING;
  IBuffer* buffer = nullptr;
  int32_t bufferIndex = -1;
  int32_t bodyLength = -1;
  if (!textBody) {
    bufferIndex = Arg_GetInt32(args, 3);
    buffer = Buffer_Get(bufferIndex);
    // -1 stands for no known length; a "Content-Length" entry is then taken as it is.
    if (buffer) bodyLength = buffer->m_UsedSize > 0 ? buffer->m_UsedSize : -1;
  }
  std::string headers;
  if (!Http_HeadersFromMap(Arg_GetInt32(args, 2), &bodyLength, &headers)) {
    g_ReleaseConsole->Output("http_request: a header name or value holds a line break; the request is refused\n");
    return;
  }
  if (!UrlAllowed(url)) return;
  // A blank or line break inside the method would break up the request line it is written into.
  if (!verb || !*verb || std::strpbrk(verb, " \t\r\n")) {
    g_ReleaseConsole->Output("http_request: the method is not a single word; the request is refused\n");
    return;
  }
  int32_t id = -1;
  if (textBody) {
    Http_Request(url, verb, headers.c_str(), Arg_GetString(args, 3), &OnTextResult, nullptr, nullptr, -1, &id);
  } else if (!buffer) {
    // A body argument naming no buffer sends no body and announces no length.
    Http_Request(url, verb, headers.c_str(), nullptr, &OnTextResult, nullptr, nullptr, -1, &id);
  } else if (buffer->m_UsedSize > 0) {
    // With 100 used bytes, a "Content-Length" of 40 sends the first 40. One of 250 does not lower
    // the length, so all 100 go out and the header says 100.
    const int32_t n = bodyLength < 0 || bodyLength > buffer->m_UsedSize ? buffer->m_UsedSize : bodyLength;
    Http_Request(url, verb, headers.c_str(), buffer->m_pData, &OnTextResult, nullptr, nullptr, n, &id);
  } else {
    ++buffer->m_RefCount;
    Http_Request(url, verb, headers.c_str(), nullptr, &OnBufferResult, nullptr, new BufferTarget{bufferIndex, buffer},
                 -1, &id);
  }
  SetReal(result, id);
}

TESSARO_BUILTIN(F_HttpGetRequestCrossorigin) {
  RValue_Free(result);
  RValue_SetString(result, "");
}

TESSARO_BUILTIN(F_HttpSetRequestCrossorigin) {}

// The number is the argument count. The handlers index args without looking at argc, so it must
// cover the highest index they read.
constexpr BuiltinRow kRows[] = {
    {"http_post_string", &F_HttpPostString, 2},
    {"http_get", &F_HttpGet, 1},
    {"http_get_file", &F_HttpGetFile, 2},
    {"http_request", &F_HttpRequest, 4},
    {"http_get_request_crossorigin", &F_HttpGetRequestCrossorigin, 0},
    {"http_set_request_crossorigin", &F_HttpSetRequestCrossorigin, 1},
};

// The text of a value for a header line.
std::string ValueText(const RValue* v) {
  TextBuffer text;
  RValue_ToText(&text, v);
  std::string s = text.Text() ? text.Text() : "";
  text.Free();
  return s;
}

}  // namespace

bool Http_HeadersFromMap(int32_t mapIndex, int32_t* bodyLength, std::string* out) {
  out->clear();
  // Held for the whole walk, since the nodes belong to the live map and must not change between
  // steps.
  DsMutexScope ds;
  CDS_Map* map = DS_Map(mapIndex);
  if (!map) return true;
  for (CDS_Map::Node* node = map->FirstNode(); node; node = map->NextNode(node)) {
    const std::string key = ValueText(&node->entry.key);
    std::string value = ValueText(&node->entry.value);
    // A value such as "1\r\nX: 2" would otherwise add a second header line of its own.
    if (HasLineBreak(key.c_str()) || HasLineBreak(value.c_str())) {
      out->clear();
      return false;
    }
    if (node->entry.key.Kind() == VALUE_STRING && key == "Content-Length") {
      const int32_t announced = std::atoi(value.c_str());
      if (*bodyLength < 0 || announced < *bodyLength) *bodyLength = announced;
      value = std::to_string(*bodyLength);
    }
    *out += key + ": " + value + "\r\n";
  }
  return true;
}

void Http_RegisterFunctions() { Function_AddRows(kRows); }
