// HTTP requests against a small server the test runs on a free local port:
// progress and result events, headers, the worker pool and its queue, bodies
// from texts and buffers, refused URLs and headers, unreachable hosts.
#include "Files/IO/Http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Http.h"
#include "Files/IO/FileAccess.h"
#include "Files/Object/Event.h"
#include "Files/Run/Run_AsyncPhase.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"
#include "support/InstanceFixture.h"
#include "support/TempFolder.h"
#include "support/BuiltinCall.h"

namespace {

// One connection per request; the reply depends on the path.
class TinyServer {
 public:
  // The socket is bound and listening before the thread starts, so a request sent right after
  // construction waits in the backlog instead of being refused.
  TinyServer() {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port. getsockname below reads back the chosen number,
    // which Url needs.
    a.sin_port = 0;
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n);
    m_port = ntohs(a.sin_port);
    listen(m_listen, 64);
    // Started in the body and not in an initialiser, because the loop uses m_clients and m_mutex,
    // which are declared after m_thread and would not exist yet.
    m_thread = std::thread([this] { Loop(); });
  }
  // The order matters. Releasing "/hold" lets its threads end, or the joins would wait for ever.
  // The accepting thread is joined first, so m_clients can no longer grow while it is walked, and
  // the socket is closed once nobody polls it.
  ~TinyServer() {
    m_stop = true;
    m_release = true;
    m_thread.join();
    for (std::thread& t : m_clients) t.join();
    close(m_listen);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  // Returns a copy made under the lock, since a connection thread may replace the text at any
  // moment.
  std::string LastRequest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastRequest;
  }
  // Once set it stays set, so later "/hold" requests are answered at once.
  std::atomic<bool> m_release{false};  // lets "/hold" answer

 private:
  void Loop() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      // The timeout of 20 ms bounds how long the destructor waits for m_stop to be noticed. accept
      // is reached only when a connection is pending.
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept(m_listen, nullptr, nullptr);
      if (c < 0) continue;
      // Each connection gets its own thread, so several "/hold" requests can wait at the same time
      // without blocking the others.
      m_clients.emplace_back([this, c] { Serve(c); });
    }
  }
  // Reads one request up to the end of its body, stores it, answers by path and closes the
  // connection.
  void Serve(int c) {
    std::string in;
    char buf[4096];
    size_t headerEnd = std::string::npos;
    size_t need = 0;
    for (;;) {
      // headerEnd is where the blank line starts and 4 is the length of "\r\n\r\n". With the
      // headers ending at 100 and a body of 3, reading stops at 107 bytes. Without a
      // Content-Length, need stays 0 and the headers alone complete the request.
      if (headerEnd != std::string::npos && in.size() >= headerEnd + 4 + need) break;
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, size_t(n));
      // Searches everything received so far, not just the new piece, because the four bytes may be
      // split between two reads.
      if (headerEnd == std::string::npos && (headerEnd = in.find("\r\n\r\n")) != std::string::npos) {
        const size_t cl = in.find("Content-Length: ");
        // The position check ignores the same words inside a body. 16 is the length of
        // "Content-Length: ", and stoul stops at the line end after the digits.
        if (cl != std::string::npos && cl < headerEnd) need = std::stoul(in.substr(cl + 16));
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lastRequest = in;
    }
    // Takes the text between the first two spaces. In "GET /hello HTTP/1.1" these are at 3 and 10,
    // which gives 6 characters from position 4. The query is included and escapes stay encoded.
    const std::string path = in.substr(in.find(' ') + 1, in.find(' ', in.find(' ') + 1) - in.find(' ') - 1);
    std::string body, extra;
    int code = 200;
    if (path == "/hello") {
      body = "hello body";
      extra = "X-Dup: first\r\nX-Dup: second\r\n";
    } else if (path == "/echo") {
      // Sends the whole request back as the body, so a test can check the request line, the
      // headers and the body the client sent.
      body = in;
    } else if (path == "/big") {
      body.assign(1 << 20, 'b');
    } else if (path == "/my%20file.txt?q=a%20b") {
      // Only the encoded form matches. Any other spelling would get an empty body and not "found".
      body = "found";
    } else if (path == "/empty") {
      code = 404;
    } else if (path == "/hold") {
      while (!m_release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      body = "held";
    }
    std::string out = "HTTP/1.1 " + std::to_string(code) + " X\r\n" + extra +
                      "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    size_t at = 0;
    while (at < out.size()) {
      // send may take only part of a large reply, hence the loop. MSG_NOSIGNAL turns a client that
      // has gone away into an error result; without it SIGPIPE could end the whole test program.
      const ssize_t n = send(c, out.data() + at, out.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += size_t(n);
    }
    close(c);
  }

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::vector<std::thread> m_clients;
  std::mutex m_mutex;
  // Guarded by m_mutex. With several connections it holds the request that was read completely
  // last.
  std::string m_lastRequest;
};

// A copy of one event's map, split into texts and numbers, so a test can still check it after the
// handler has returned.
struct Event {
  std::map<std::string, std::string> text;
  std::map<std::string, double> real;
  std::map<std::string, std::string> headers;
};

std::string TextOf(const RValue* v) {
  const char* s = v ? RValue_GetString(v) : nullptr;
  return s ? s : "";
}

RValue Str(const std::string& s) {
  RValue v;
  RValue_Init(&v);
  RValue_SetStringN(&v, s.data(), static_cast<int32_t>(s.size()));
  return v;
}
RValue N(double d) { return RValue_MakeReal(d); }

class HttpTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Buffer_FreeAll();
    Function_Free();
    File_RegisterFunctions();
    File_SetFolders(program.Text(), save.Text(), program.Text());
    // Results reach scripts only as events, so the tests need an object with a handler for the
    // HTTP event and an instance of it in the room.
    AddObject(0, "listener");
    On(0, EVENT_OTHER, ASYNC_SUBTYPE_HTTP, "", [this](CInstance*, CInstance*) { Record(); });
    Link();
    Object_RebuildEventLists();
    m_room->CreateInstance(0, 0, 0);
  }
  void TearDown() override {
    // Lets requests still waiting on "/hold" finish before the HTTP side is shut down.
    server.m_release = true;
    Http_Shutdown();
    Async_FreeAll();
    DS_FreeAll();
    Object_FreeEventLists();
    Buffer_FreeAll();
    Function_Free();
    File_SetFolders("", "", "");
    InstanceFixture::TearDown();
  }
  void Record() {
    CDS_Map* map = DS_Map(g_AsyncLoad);
    // A failed ASSERT returns from Record only, not from the test, so the event is then missing
    // from the list.
    ASSERT_NE(map, nullptr);
    Event e;
    for (CDS_Map::Node* n = map->FirstNode(); n; n = map->NextNode(n)) {
      const std::string key = TextOf(&n->entry.key);
      if (n->entry.value.Kind() == VALUE_STRING)
        e.text[key] = TextOf(&n->entry.value);
      else
        e.real[key] = RValue_ToReal(&n->entry.value);
    }
    // The headers arrive as the number of a second map. It is looked up after the loop, when all
    // entries have been copied; an event without it leaves headers empty.
    if (e.real.count("response_headers"))
      if (CDS_Map* h = DS_Map(int32_t(e.real["response_headers"])))
        for (CDS_Map::Node* n = h->FirstNode(); n; n = h->NextNode(n))
          e.headers[TextOf(&n->entry.key)] = TextOf(&n->entry.value);
    events.push_back(e);
  }
  // Reads the number without checking the kind, so it fits only built-ins that return a real, such
  // as a request id or -1.
  double Real(RValue r) { return r.val; }
  // Runs frame walks until a result event (no "status" 1) for the id arrives.
  const Event* WaitFor(double id) {
    // Gives up after 1000 rounds of 5 ms, about five seconds, and returns null.
    for (int i = 0; i < 1000; ++i) {
      Run_HttpRequests();
      // Searches all events recorded so far, so waiting again for a finished id succeeds. The
      // pointer leads into the vector and is good only until the next event is added, so use it
      // before calling WaitFor again.
      for (const Event& e : events)
        if (e.real.count("id") && e.real.at("id") == id && e.real.at("status") != 1) return &e;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
  }

  // Declared first and therefore destroyed last of these members, after TearDown has already
  // stopped the requests that talk to it.
  TinyServer server;
  TempFolder program, save;
  std::vector<Event> events;
};

TEST_F(HttpTest, GetDeliversTheBodyStatusAndFirstHeader) {
  const double id = Real(CallBuiltinReleasing("http_get", {Str(server.Url("/hello"))}));
  ASSERT_GE(id, 0);
  const Event* e = WaitFor(id);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->real.at("status"), 0);
  EXPECT_EQ(e->real.at("http_status"), 200);
  EXPECT_EQ(e->text.at("result"), "hello body");
  EXPECT_EQ(e->text.at("url"), server.Url("/hello"));
  // The server sends X-Dup twice, "first" and then "second"; the first value is kept.
  EXPECT_EQ(e->headers.at("X-Dup"), "first");
  EXPECT_EQ(e->headers.at("Content-Length"), "10");
}

TEST_F(HttpTest, LargeDownloadsSendProgressFirst) {
  const double id = Real(CallBuiltinReleasing("http_get", {Str(server.Url("/big"))}));
  const Event* e = WaitFor(id);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text.at("result").size(), size_t(1) << 20);
  // Progress events (status 1) come before the result, never after.
  size_t last = 0;
  // last ends up one past the index of the final progress event. With three progress events and a
  // result it is 3, below the size of 4. With no progress event it stays 0.
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].real.at("status") == 1) last = i + 1;
  EXPECT_LT(last, events.size());
  // Everything except the last event must be progress. Writing i + 1 on the left avoids size() -
  // 1, which would wrap round for an empty list.
  for (size_t i = 0; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].real.at("status"), 1);
}

TEST_F(HttpTest, EmptyResponsesReportFailureWithTheServersCode) {
  const Event* e = WaitFor(Real(CallBuiltinReleasing("http_get", {Str(server.Url("/empty"))})));
  ASSERT_NE(e, nullptr);
  // A reply without a body counts as a failure even though the server answered; its code is still
  // passed on in http_status.
  EXPECT_EQ(e->real.at("status"), -1);
  EXPECT_EQ(e->real.at("http_status"), 404);
}

TEST_F(HttpTest, UnreachableHostsGiveAnErrorNamingTheStep) {
  CaptureConsole log(&g_ReleaseConsole);
  // A port that was free a moment ago: nothing listens there.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  // The port is known from a socket that was bound but never listened and is now closed, so the
  // connection is refused.
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
  const Event* e = WaitFor(Real(CallBuiltinReleasing("http_get", {Str(url)})));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->real.at("status"), -1);
  // http_status is 200 although no server answered. Only the status of -1 tells a script that the
  // request failed.
  EXPECT_EQ(e->real.at("http_status"), 200);
  EXPECT_NE(log.text.find("HttpError:InternetConnect: "), std::string::npos) << log.text;
}

TEST_F(HttpTest, RefusedUrlsAndHeaders) {
  EXPECT_EQ(Real(CallBuiltinReleasing("http_get", {Str("HTTP://127.0.0.1/")})), -1);
  EXPECT_EQ(Real(CallBuiltinReleasing("http_get", {Str("ftp://127.0.0.1/")})), -1);
  EXPECT_EQ(Real(CallBuiltinReleasing("http_post_string", {Str("file:///etc/passwd"), Str("")})), -1);
  CaptureConsole log(&g_ReleaseConsole);
  const int32_t headers = DsMap_Create();
  DS_Map(headers)->AddStringOrReal("X-Ok", 0, "fine");
  // A line break in a value would start a header line of its own, so the whole request is refused,
  // not just this header. The cases below do the same for a header name and for the method.
  DS_Map(headers)->AddStringOrReal("X-Bad", 0, "a\r\nInjected: yes");
  EXPECT_EQ(Real(CallBuiltinReleasing("http_request", {Str(server.Url("/echo")), Str("GET"), N(headers), Str("")})), -1);
  const int32_t names = DsMap_Create();
  DS_Map(names)->AddStringOrReal("X-Bad\nName", 0, "v");
  EXPECT_EQ(Real(CallBuiltinReleasing("http_request", {Str(server.Url("/echo")), Str("GET"), N(names), Str("")})), -1);
  EXPECT_EQ(Real(CallBuiltinReleasing("http_request", {Str(server.Url("/echo")), Str("GET\r\nX: y"), N(-1), Str("")})), -1);
  // A refused request is turned down before it is registered, so none of the calls above leaves an
  // entry behind.
  EXPECT_EQ(Async_RequestCount(), 0);
}

TEST_F(HttpTest, RequestsSendHeadersAndBodies) {
  const int32_t headers = DsMap_Create();
  DS_Map(headers)->AddStringOrReal("X-Test", 0, "yes");
  // Shorter than the ten bytes in the buffer, so only the first three of them are sent.
  DS_Map(headers)->AddStringOrReal("Content-Length", 0, "3");
  const int32_t buffer = Buffer_Create(16, BUFFER_GROW, 1);
  Buffer_WriteBytes(buffer, "0123456789", 10);
  const Event* e = WaitFor(Real(CallBuiltinReleasing("http_request", {Str(server.Url("/echo")), Str("PUT"), N(headers), N(buffer)})));
  ASSERT_NE(e, nullptr);
  const std::string echo = e->text.at("result");
  EXPECT_EQ(echo.rfind("PUT /echo", 0), 0u) << echo;
  EXPECT_NE(echo.find("X-Test: yes\r\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("Content-Length: 3\r\n"), std::string::npos) << echo;
  // The echoed text ends with the request's body. Sending the whole buffer would make the last
  // three characters "789".
  EXPECT_EQ(echo.substr(echo.size() - 3), "012");

  // A body argument naming no buffer sends no body and no length.
  e = WaitFor(Real(CallBuiltinReleasing("http_request", {Str(server.Url("/echo")), Str("POST"), N(headers), N(999)})));
  ASSERT_NE(e, nullptr);
  // The same header map is used again, so its Content-Length has to be dropped when there is no
  // body for it to describe.
  EXPECT_EQ(e->text.at("result").find("Content-Length: 3"), std::string::npos) << e->text.at("result");

  // A form post.
  e = WaitFor(Real(CallBuiltinReleasing("http_post_string", {Str(server.Url("/echo")), Str("a=1&b=2")})));
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->text.at("result").find("application/x-www-form-urlencoded"), std::string::npos);
  EXPECT_EQ(e->text.at("result").substr(e->text.at("result").size() - 7), "a=1&b=2");
}

TEST_F(HttpTest, AnEmptyBufferBodyReceivesTheResponse) {
  // Nothing is written to this buffer, so it counts as an empty body and becomes the place where
  // the response is stored.
  const int32_t buffer = Buffer_Create(1, BUFFER_GROW, 1);
  const Event* e = WaitFor(Real(CallBuiltinReleasing("http_request", {Str(server.Url("/hello")), Str("GET"), N(-1), N(buffer)})));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->real.at("status"), 0);
  // For a buffer the result is a number and not the text: 10, the length of "hello body".
  EXPECT_EQ(e->real.at("result"), 10);
  EXPECT_EQ(e->real.at("sizeDownloaded"), 10);
  IBuffer* b = Buffer_Get(buffer);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->m_pData), 10), "hello body");
  // The request has given up its hold on the buffer by the time the result is delivered.
  EXPECT_EQ(b->m_RefCount, 0);
}

TEST_F(HttpTest, GetFileWritesIntoANewSaveFolder) {
  const Event* e = WaitFor(Real(CallBuiltinReleasing("http_get_file", {Str(server.Url("/hello")), Str("dl/sub/h.txt")})));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->real.at("status"), 0);
  // Neither "dl" nor "dl/sub" exists beforehand; the download creates both in the save folder.
  EXPECT_EQ(save.ReadFile("dl/sub/h.txt"), "hello body");
}

TEST_F(HttpTest, NineRequestsRunEightAndQueueTheNinth) {
  std::vector<double> ids;
  for (int i = 0; i < 9; ++i) ids.push_back(Real(CallBuiltinReleasing("http_get", {Str(server.Url("/hold"))})));
  // "/hold" keeps the first eight from finishing, so the counts are stable here: eight running,
  // and nine known in all with the queued one.
  EXPECT_EQ(Http_RunningCount(), 8);
  EXPECT_EQ(Async_RequestCount(), 9);
  server.m_release = true;
  // The ninth request starts only when a worker becomes free. The flag is still set by then, so it
  // is answered without waiting.
  for (double id : ids) ASSERT_NE(WaitFor(id), nullptr) << id;
  for (double id : ids) {
    const Event* e = WaitFor(id);
    EXPECT_EQ(e->text.at("result"), "held");
  }
  EXPECT_EQ(Http_RunningCount(), 0);
}

// A URL with a space is requested with the space encoded; the event keeps
// the URL the script gave.
TEST_F(HttpTest, UrlsAreCanonicalisedBeforeTheRequest) {
  const std::string url = server.Url("/my file.txt?q=a b");
  const Event* e = WaitFor(Real(CallBuiltinReleasing("http_get", {Str(url)})));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->real.at("status"), 0);
  EXPECT_EQ(e->text.at("result"), "found");
  EXPECT_EQ(e->text.at("url"), url);
  // The server stores a request before it replies, so once the result has arrived this is the
  // request just made.
  const std::string request = server.LastRequest();
  EXPECT_EQ(request.rfind("GET /my%20file.txt?q=a%20b HTTP/1.1\r\n", 0), 0u) << request;
}

TEST(HttpUrl, CanonicalFormEncodesWhatMayNotStandInAUrl) {
  struct Case {
    const char* url;
    const char* canonical;
  } cases[] = {
      {"http://host/my file.txt", "http://host/my%20file.txt"},
      {"http://host/a%20b/c%2Fd", "http://host/a%20b/c%2Fd"},  // escapes kept
      {"http://host/100%", "http://host/100%25"},              // a '%' that escapes nothing
      {"http://host/%zz%4", "http://host/%25zz%254"},
      {"http://host/x\"<>\\^`{|}y", "http://host/x%22%3C%3E%5C%5E%60%7B%7C%7Dy"},
      {"http://host/caf\xC3\xA9\t\x7F", "http://host/caf%C3%A9%09%7F"},
      {"http://host/p?q=a b&r=<x>|y", "http://host/p?q=a%20b&r=<x>|y"},  // the query keeps all but bytes
      {"http://host/p#frag ment", "http://host/p#frag%20ment"},
      {"https://user:pw@host:8080/ok/path-_.~!$&'()*+,;=:@", "https://user:pw@host:8080/ok/path-_.~!$&'()*+,;=:@"},
      {"http://host", "http://host"},
      {"http://host?a b", "http://host?a%20b"},
      {"", ""},
  };
  // A '%' is kept only when two hex digits follow. In "%zz%4" the first has none and the second
  // just one, so both become "%25". In the query, '<', '>' and '|' stay as they are, while the
  // path has them encoded.
  for (const Case& c : cases) EXPECT_EQ(Http_CanonicalUrl(c.url), c.canonical) << c.url;
  // Bytes of every value, a NUL among them, come out as printable text.
  std::string all = "http://h/";
  // '#' is byte 35, so bytes 0 to 34 are checked in the path and those from 36 up behind the '#'.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string out = Http_CanonicalUrl(all);
  // Bytes from 0x80 up are negative where char is signed, so the lower bound catches them there;
  // where it is unsigned, the upper bound does.
  for (char c : out) EXPECT_TRUE(c > 0x20 && c < 0x7F) << int(c);
}

TEST(HttpHeaders, ContentLengthTakesTheSmallerLength) {
  const int32_t map = DsMap_Create();
  DS_Map(map)->AddStringOrReal("Content-Length", 0, "50");
  std::string text;
  // Goes in as the body's length and comes back as the length to send. With 100 here and 50 in the
  // map the result is 50; with 20 the body is the shorter one and the header is rewritten to
  // match.
  int32_t length = 100;
  EXPECT_TRUE(Http_HeadersFromMap(map, &length, &text));
  EXPECT_EQ(text, "Content-Length: 50\r\n");
  EXPECT_EQ(length, 50);
  length = 20;
  EXPECT_TRUE(Http_HeadersFromMap(map, &length, &text));
  EXPECT_EQ(text, "Content-Length: 20\r\n");
  // A number that names no map is not an error. It gives an empty text, which also shows that the
  // text is replaced and not added to.
  EXPECT_TRUE(Http_HeadersFromMap(-5, &length, &text));
  EXPECT_EQ(text, "");
  // This test has no fixture to clean up after it, so it frees its map itself.
  DS_FreeAll();
}

}  // namespace
