/*
 * Runs HTTP requests in the background, each on its own worker thread with libcurl, at most eight
 * at a time. A request starts at once if a worker is free, otherwise it waits in a queue. The
 * worker fills the request's data block, header map and status while the transfer runs.
 * Http_ReapThreads has to be called regularly: it joins ended workers, marks their requests
 * complete and starts waiting ones. The slots and the queue have no lock, so starting, reaping and
 * shutdown belong on one thread.
 */
#include "Files/IO/Http.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/Net/CurlLibrary.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

// Affects only the log; a failed request completes with no data either way.
bool g_HttpLogErrors = false;

namespace {

constexpr int kMaxThreads = 8;
// This is 131072 bytes, the starting size given to every request; GrowData enlarges the block when
// a response needs more.
constexpr int32_t kInitialData = 0x20000;
// A Content-Length announced by the server pre-sizes the store only up to this;
// beyond it the store grows with the data that actually arrives.
constexpr int64_t kPresizeCap = 16 << 20;

enum RequestKind { kKindGet, kKindPost, kKindGeneral };

struct CurlRequest;
// Oldest request first. The queue only points at requests and does not own them, and it stands
// before the class because the destructor uses it.
std::deque<CurlRequest*> s_waiting;

// The fields that describe the request are filled before its worker starts and are not changed
// afterwards, so the worker reads them without a lock.
struct CurlRequest final : HTTP_REQ_CONTEXT {
  CurlRequest(const char* url, HttpCompletionRoutine completion, HttpFreeRoutine free, void* user)
      : HTTP_REQ_CONTEXT(url, kInitialData, completion, free, user, false) {}
  ~CurlRequest() override {
    // A waiting request freed with the list leaves the queue.
    s_waiting.erase(std::remove(s_waiting.begin(), s_waiting.end(), this), s_waiting.end());
  }
  RequestKind kind = kKindGet;
  std::string verb;
  std::string headers;
  std::vector<char> body;
  bool hasBody = false;
  // Written by the worker; read by the main thread once the worker has ended.
  std::string error;
  // The worker's own state.
  std::string headerBlock;
  // Headers are applied either at the first body bytes or after a transfer without a body; this
  // keeps the second call from doing it again.
  bool headersApplied = false;
  // Tells a stop made by OnBody from other write errors, which curl reports with the same code.
  bool tooLarge = false;
};

struct Slot {
  Thread* thread = nullptr;
  CurlRequest* request = nullptr;
};
// The first s_running slots are in use with no gaps; the loops below rely on that.
Slot s_slots[kMaxThreads];
int s_running = 0;
// libcurl, loaded by the first request (nullptr while none came, or when it is missing).
const CurlLibrary* s_curl = nullptr;
// Kept apart from the pointer so that a missing library is looked for once and not at every
// request.
bool s_curlReady = false;

// Grows the request's data block to at least `need` bytes (new bytes 0xFF).
bool GrowData(CurlRequest* r, int64_t need) {
  const int32_t capacity = r->m_dataCapacity.load();
  if (need <= capacity) return true;
  if (need > INT32_MAX) return false;
  // Growing by at least half keeps the number of reallocations low: needing 131073 bytes with
  // 131072 present gives 196608.
  int64_t next = std::max<int64_t>(need, static_cast<int64_t>(capacity) + capacity / 2);
  next = std::min<int64_t>(next, INT32_MAX);
  char* block = static_cast<char*>(MEM_REALLOC(r->m_pData, static_cast<size_t>(next)));
  // A failed reallocation leaves the old block valid, so the request keeps its pointer and
  // capacity.
  if (!block) return false;
  std::memset(block + capacity, 0xFF, static_cast<size_t>(next - capacity));
  r->m_pData = block;
  r->m_dataCapacity = static_cast<int32_t>(next);
  return true;
}

void ApplyHeaders(CurlRequest* r, CURL* curl) {
  if (r->headersApplied) return;
  r->headersApplied = true;
  Http_ParseResponseHeaders(r, r->headerBlock.data(), r->headerBlock.size());
  curl_off_t length = -1;
  if (s_curl->easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
    r->m_contentLength = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    // The extra byte is for the terminator. A failure is ignored here because OnBody asks for the
    // room again when data comes.
    if (length < kPresizeCap) GrowData(r, length + 1);
  }
  // The release order makes the headers and length written above visible to a thread that reads
  // this status with acquire.
  r->m_status.store(HTTP_STATUS_RECEIVING, std::memory_order_release);
}

struct WorkerContext {
  CurlRequest* request;
  CURL* curl;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* w = static_cast<WorkerContext*>(user);
  const size_t n = size * count;
  // curl's header data has no terminating NUL, so it is copied by length before being searched.
  std::string line(data, n);
  if (line.compare(0, 5, "HTTP/") == 0) {
    // A new response (after a redirect or an interim reply): its headers replace the earlier ones.
    w->request->headerBlock.clear();
    const size_t blank = line.find(' ');
    if (blank != std::string::npos) {
      // In "HTTP/1.1 200 OK" the blank is at 8, so the number is read from 9 and gives 200.
      const int code = std::atoi(line.c_str() + blank + 1);
      if (code > 0) w->request->m_httpStatus = code;
    }
  }
  w->request->headerBlock += line;
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* w = static_cast<WorkerContext*>(user);
  CurlRequest* r = w->request;
  // Headers are complete once body bytes arrive, so this is the earliest point to publish them.
  ApplyHeaders(r, w->curl);
  const size_t n = size * count;
  // The length is widened to 64 bits so that adding the chunk cannot overflow before GrowData
  // checks the limit.
  const int64_t length = r->m_dataLength.load();
  // One byte stays free for the terminator of a text result.
  if (!GrowData(r, length + static_cast<int64_t>(n) + 1)) {
    r->tooLarge = true;
    // Returning fewer bytes than were offered makes curl end the transfer with CURLE_WRITE_ERROR.
    return 0;
  }
  std::memcpy(r->m_pData + length, data, n);
  r->m_dataLength = static_cast<int32_t>(length + static_cast<int64_t>(n));
  return n;
}

// The step of the exchange a failure belongs to.
const char* StepOf(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
      return "InternetConnect";
    case CURLE_WRITE_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
      return "InternetReadFile";
    default:
      return "HttpSendRequest";
  }
}

// http:// to port 443 speaks TLS, as the secure flag does for such URLs.
std::string EffectiveUrl(const char* url) {
  std::string out = Http_CanonicalUrl(url ? url : "");
  CURLU* u = s_curl->url();
  // If curl cannot parse the URL, the canonical text is returned and the transfer itself reports
  // the error.
  if (s_curl->url_set(u, CURLUPART_URL, out.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* port = nullptr;
    s_curl->url_get(u, CURLUPART_SCHEME, &scheme, 0);
    // Without a flag for default ports, a port comes back only when the URL spells it out, so
    // plain http URLs keep their scheme.
    s_curl->url_get(u, CURLUPART_PORT, &port, 0);
    if (scheme && port && std::strcmp(scheme, "http") == 0 && std::strcmp(port, "443") == 0) {
      char* changed = nullptr;
      if (s_curl->url_set(u, CURLUPART_SCHEME, "https", 0) == CURLUE_OK &&
          s_curl->url_get(u, CURLUPART_URL, &changed, 0) == CURLUE_OK)
        out = changed;
      s_curl->free(changed);
    }
    // Strings from url_get belong to curl's allocator and have to go back through its own free.
    s_curl->free(scheme);
    s_curl->free(port);
  }
  s_curl->url_cleanup(u);
  return out;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string Http_CanonicalUrl(const std::string& url) {
  // The path starts at the first '/', '?' or '#' after "scheme://"; what
  // comes before it (scheme, user, host, port) is kept as it is.
  const size_t scheme = url.find("://");
  const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
  // When no path, query or fragment follows, the search gives npos, and min turns that into the
  // length, so the loop has nothing to do.
  const size_t path = std::min(url.find_first_of("/?#", authority), url.size());
  std::string out = url.substr(0, path);
  bool inPath = true;  // before the query and the fragment
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = path; i < url.size(); ++i) {
    const char c = url[i];
    // Bytes from 0x80 up would be negative as a signed char and index the hex table wrongly.
    const unsigned char b = static_cast<unsigned char>(c);
    if (c == '?' || c == '#') inPath = false;
    bool encode = b <= 0x20 || b >= 0x7F;
    // A '%' that already begins a valid escape is kept, so "%41" stays, while "%4" at the end
    // becomes "%254".
    if (c == '%') encode = !(i + 2 < url.size() && IsHex(url[i + 1]) && IsHex(url[i + 2]));
    // These characters are encoded in the path only; in a query a '|' stays as it is. The NUL test
    // is needed because strchr also finds the terminator.
    if (inPath && c != '\0' && std::strchr("\"<>\\^`{|}", c)) encode = true;
    if (encode) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// Body of a worker thread. It leaves its outcome in the request and never sets the complete
// status; that is done when the thread is joined.
int Worker(Thread* thread) {
  auto* r = static_cast<CurlRequest*>(thread->argument);
  CURL* curl = s_curl ? s_curl->easy_init() : nullptr;
  if (!curl) {
    r->error = "InternetOpen: the HTTP library could not start\n";
    return -1;
  }
  WorkerContext w{r, curl};
  const std::string url = EffectiveUrl(r->m_pURL);
  curl_slist* headers = nullptr;
  s_curl->easy_setopt(curl, CURLOPT_URL, url.c_str());
  s_curl->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same two protocols, so a server cannot send the request on to
  // another kind of URL.
  s_curl->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  s_curl->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  s_curl->easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Both checks are needed: this one verifies the certificate chain, the next that the certificate
  // names the host.
  s_curl->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  s_curl->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for timeouts, which does not work with several threads.
  s_curl->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  s_curl->easy_setopt(curl, CURLOPT_USERAGENT, "Tessaro HTTP");
  s_curl->easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  // The context is on this function's stack, which suffices because easy_perform returns only
  // after the last callback.
  s_curl->easy_setopt(curl, CURLOPT_HEADERDATA, &w);
  s_curl->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  s_curl->easy_setopt(curl, CURLOPT_WRITEDATA, &w);
  const bool isPostVerb = r->kind == kKindPost || (r->kind == kKindGeneral && r->verb == "POST");
  if (r->kind == kKindPost)
    headers = s_curl->slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  if (r->kind == kKindGeneral) {
    size_t at = 0;
    while (at < r->headers.size()) {
      size_t end = r->headers.find("\r\n", at);
      // The last header may lack its line break. For "A: 1\r\nB: 2" the lines start at 0 and 6,
      // and the final step moves past the end.
      if (end == std::string::npos) end = r->headers.size();
      const std::string line = r->headers.substr(at, end - at);
      // Without a body no length is announced.
      const bool length = line.compare(0, 15, "Content-Length:") == 0;
      if (!line.empty() && (r->hasBody || !length)) headers = s_curl->slist_append(headers, line.c_str());
      at = end + 2;
    }
  }
  // curl keeps the pointer, so the list is freed only after the transfer.
  if (headers) s_curl->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // HEAD is tested first, so a body given with it is not sent.
  if (r->kind == kKindGeneral && r->verb == "HEAD") {
    s_curl->easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (r->hasBody || isPostVerb) {
    // The explicit size lets a body contain NUL bytes. curl does not copy the data, so the
    // request's body must stay unchanged during the transfer.
    s_curl->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->body.size()));
    // An empty body needs a non-null pointer; with null, curl would ask a read callback for the
    // data.
    s_curl->easy_setopt(curl, CURLOPT_POSTFIELDS, r->body.empty() ? "" : r->body.data());
  } else {
    s_curl->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  // Other verbs replace only the method name: a PUT with a body travels as a post, one without as
  // a get.
  if (r->kind == kKindGeneral && r->verb != "GET" && r->verb != "POST" && r->verb != "HEAD")
    s_curl->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r->verb.c_str());

  const CURLcode code = s_curl->easy_perform(curl);
  int exitCode = 0;
  if (code != CURLE_OK) {
    r->error = std::string(StepOf(code)) + ": " +
               (r->tooLarge ? "the response is too large" : s_curl->easy_strerror(code)) + "\n";
    exitCode = -1;
  } else {
    long status = 0;
    if (s_curl->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0)
      r->m_httpStatus = static_cast<int32_t>(status);
    // Covers replies without a body, for which OnBody was never called.
    ApplyHeaders(r, curl);
  }
  s_curl->slist_free_all(headers);
  s_curl->easy_cleanup(curl);
  return exitCode;
}

HttpRequestStatus WaitingStatus(RequestKind kind) {
  return kind == kKindPost ? HTTP_STATUS_WAIT_POST : kind == kKindGet ? HTTP_STATUS_WAIT_GET : HTTP_STATUS_WAIT_REQUEST;
}

// Starts the worker of the request; false when all workers are busy.
bool StartThread(CurlRequest* r) {
  if (s_running >= kMaxThreads) return false;
  // Set before the thread starts, since the worker moves the status on itself and a later write
  // here could undo that.
  r->m_status = r->kind == kKindGeneral && r->verb == "POST" ? HTTP_STATUS_SENDING_POST
                : r->kind == kKindPost                      ? HTTP_STATUS_SENDING_POST
                                                            : HTTP_STATUS_SENDING;
  auto* thread = new Thread();
  if (!thread->Start(&Worker, r, nullptr, -1)) {
    g_ReleaseConsole->Output("Create Http Thread: %s\n", std::strerror(thread->lastError));
    delete thread;
    r->error = "Create Http Thread: the worker could not start\n";
    r->m_dataLength = 0;
    r->m_status.store(HTTP_STATUS_COMPLETE, std::memory_order_release);
    // True although no thread runs: the request is already complete with an error, and false would
    // put it in the queue.
    return true;
  }
  s_slots[s_running++] = Slot{thread, r};
  return true;
}

// The result tells whether the request was handled at once; false means it was queued, not that it
// failed.
bool Begin(CurlRequest* r) {
  if (StartThread(r)) return true;
  r->m_status = WaitingStatus(r->kind);
  s_waiting.push_back(r);
  return false;
}

// On the main thread, before the request's worker starts.
void EnsureCurl() {
  if (s_curlReady) return;
  s_curl = CurlLibrary_Get();
  s_curlReady = true;
}

}  // namespace

bool Http_Get(const char* url, HttpCompletionRoutine completion, HttpFreeRoutine free, void* user, int32_t* id) {
  EnsureCurl();
  auto* r = new CurlRequest(url, completion, free, user);
  if (id) *id = r->m_id;
  r->kind = kKindGet;
  return Begin(r);
}

bool Http_Post(const char* url, const char* body, HttpCompletionRoutine completion, HttpFreeRoutine free,
               void* user, int32_t* id) {
  EnsureCurl();
  auto* r = new CurlRequest(url, completion, free, user);
  if (id) *id = r->m_id;
  r->kind = kKindPost;
  // The text is copied, so the caller may release it as soon as the call returns.
  if (body) r->body.assign(body, body + std::strlen(body));
  // Set even for a null body, so a post is still sent, with length 0.
  r->hasBody = true;
  return Begin(r);
}

bool Http_Request(const char* url, const char* verb, const char* headers, const void* body,
                  HttpCompletionRoutine completion, HttpFreeRoutine free, void* user, int32_t bodyLength,
                  int32_t* id) {
  EnsureCurl();
  auto* r = new CurlRequest(url, completion, free, user);
  if (id) *id = r->m_id;
  r->kind = kKindGeneral;
  r->verb = verb ? verb : "GET";
  r->headers = headers ? headers : "";
  if (body) {
    const char* b = static_cast<const char*>(body);
    // A negative length means the body is NUL-terminated text; binary data needs its real size.
    const size_t n = bodyLength < 0 ? std::strlen(b) : static_cast<size_t>(bodyLength);
    r->body.assign(b, b + n);
    r->hasBody = true;
  }
  return Begin(r);
}

void Http_ReapThreads() {
  for (int i = 0; i < s_running;) {
    Slot& slot = s_slots[i];
    if (slot.thread->running.load()) {
      ++i;
      continue;
    }
    // Joining comes before the error is read, so everything the worker wrote is visible here.
    slot.thread->WaitForExit();
    delete slot.thread;
    CurlRequest* r = slot.request;
    if (!r->error.empty()) {
      if (g_HttpLogErrors) g_ReleaseConsole->Output("HttpError:%s\n", r->error.c_str());
      // Whatever arrived before the failure is dropped, so a broken download is not taken for a
      // whole one.
      r->m_dataLength = 0;
    }
    // Stored last, so a reader that sees the complete status also sees the final length.
    r->m_status.store(HTTP_STATUS_COMPLETE, std::memory_order_release);
    // The last slot fills the gap and i stays put, so the moved entry is examined next. With three
    // running and slot 0 ended, slot 2 moves to 0 and two remain.
    slot = s_slots[--s_running];
    s_slots[s_running] = Slot{};
  }
  // Waiting requests start, oldest first, while fewer than 8 workers run.
  while (s_running < kMaxThreads && !s_waiting.empty()) {
    CurlRequest* r = s_waiting.front();
    s_waiting.pop_front();
    r->m_status = HTTP_STATUS_CREATED;
    // It cannot report busy, as the loop has just checked for room. If the thread fails to start,
    // no slot is taken and the next request gets its turn.
    StartThread(r);
  }
}

int32_t Http_RunningCount() { return s_running; }

void Http_Shutdown() {
  for (int i = 0; i < s_running; ++i) {
    // Transfers are waited for, not cancelled, so shutdown can take as long as the slowest one.
    s_slots[i].thread->WaitForExit();
    delete s_slots[i].thread;
    s_slots[i].request->m_status.store(HTTP_STATUS_COMPLETE, std::memory_order_release);
    s_slots[i] = Slot{};
  }
  s_running = 0;
  // These requests never ran; they are marked complete so that nothing keeps waiting for them.
  for (CurlRequest* r : s_waiting) r->m_status.store(HTTP_STATUS_COMPLETE, std::memory_order_release);
  s_waiting.clear();
}

void Http_ParseResponseHeaders(HTTP_REQ_CONTEXT* request, const char* text, size_t length) {
  // Taken before the map is looked up, because this runs on a worker while other threads may use
  // the same data structures.
  DsMutexScope ds;
  CDS_Map* map = DS_Map(request->m_mapIndex);
  if (!map || !text) return;
  size_t at = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
    const std::string line(text + at, end - at);
    // Only one break character is skipped, so the '\n' of a "\r\n" yields an empty line, which is
    // passed over below.
    at = end + 1;
    // The first ": " divides name and value, so later ones stay in the value. The status line
    // normally has none and is skipped.
    const size_t colon = line.find(": ");
    if (line.empty() || colon == std::string::npos) continue;
    map->AddStringOrReal(line.substr(0, colon).c_str(), 0.0, line.substr(colon + 2).c_str());
  }
}
