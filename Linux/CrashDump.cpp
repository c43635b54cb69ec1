// Crash reports written from the fatal-signal handler (async-signal-safe calls only).
#include "Linux/CrashDump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Linux/Folders.h"

namespace {

// Null until a writer is set; ScriptStack then yields an empty text and the report goes on without
// a script stack.
CrashStackWriter s_stackWriter = nullptr;
// Shared by every ScriptStack call: each call overwrites it, so a returned pointer holds its text
// only until the next one.
char s_stackText[16384];
// The dump settings, copied here so the signal handler reads no engine state.
bool s_dumpsOn = false;
bool s_dumpFull = false;
// Empty means no folder was given; CreateMiniDump then falls back to the save folder, and after
// that to the temporary folder.
char s_dumpFolder[4096];
// The address-space and data limits in force at install, in bytes (0: none).
uint64_t s_addressLimit = 0;
uint64_t s_dataLimit = 0;
uint64_t s_pageSize = 4096;

// A fixed buffer that texts are appended to without allocation.
struct Text {
  // CreateMiniDump declares five of these (line, path, err, body, done), about 40 KB, and in the
  // handler they sit on s_altStack. Enlarging this buffer means checking the size of that stack
  // too.
  char data[8192];
  size_t length = 0;
  // Text beyond 8191 characters is cut off silently, which keeps the last byte for the terminator.
  // A null pointer adds nothing.
  void Add(const char* s) {
    while (s && *s && length + 1 < sizeof data) data[length++] = *s++;
    data[length] = '\0';
  }
  // Fills buf from the right with exactly `digits` digits, so 11 with 8 digits gives "0000000b"
  // and higher digits are dropped. `digits` must not exceed 16, or buf overflows.
  void AddHex(uint64_t v, int digits) {
    char buf[17];
    for (int i = digits - 1; i >= 0; --i) {
      buf[i] = "0123456789abcdef"[v & 15];
      v >>= 4;
    }
    buf[digits] = '\0';
    Add(buf);
  }
  void AddDec(int64_t v) {
    char buf[24];
    int n = 0;
    bool neg = v < 0;
    // Adding 1 before negating keeps the smallest int64_t from overflowing: -5 becomes -4, then 4,
    // then 5 as unsigned.
    uint64_t u = neg ? uint64_t(-(v + 1)) + 1 : uint64_t(v);
    // Digits come out lowest first and are reversed below; the do-while makes 0 print as "0".
    do {
      buf[n++] = char('0' + u % 10);
      u /= 10;
    } while (u);
    if (neg) buf[n++] = '-';
    char out[24];
    for (int i = 0; i < n; ++i) out[i] = buf[n - 1 - i];
    out[n] = '\0';
    Add(out);
  }
};

// Resumes after short writes and interrupted calls; on any other failure the rest is dropped
// without a report to the caller.
void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void Print(const char* s) { WriteAll(STDOUT_FILENO, s, std::strlen(s)); }

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// A new random GUID in its text form (36 characters).
void MakeGuid(char out[37]) {
  uint8_t b[16] = {};
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // Sets the version 4 and variant bits of a random GUID: 0xAB in byte 6 becomes 0x4B, 0xFF in
  // byte 8 becomes 0xBF.
  b[6] = uint8_t((b[6] & 0x0F) | 0x40);
  b[8] = uint8_t((b[8] & 0x3F) | 0x80);
  int o = 0;
  for (int i = 0; i < 16; ++i) {
    // Hyphens before these bytes give groups of 8-4-4-4-12 digits: 32 digits and 4 hyphens, with
    // the terminator filling out[37].
    if (i == 4 || i == 6 || i == 8 || i == 10) out[o++] = '-';
    out[o++] = "0123456789ABCDEF"[b[i] >> 4];
    out[o++] = "0123456789ABCDEF"[b[i] & 15];
  }
  out[o] = '\0';
}

const char* ScriptStack() {
  s_stackText[0] = '\0';
  if (s_stackWriter) {
    size_t n = s_stackWriter(s_stackText, sizeof s_stackText);
    // The returned length is clamped, so a writer reporting more than the buffer holds cannot put
    // the terminator outside it.
    s_stackText[n < sizeof s_stackText ? n : sizeof s_stackText - 1] = '\0';
  }
  return s_stackText;
}

// Pages of the process's address space and of its data, from /proc/self/statm.
bool ReadUsage(uint64_t* total, uint64_t* data) {
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[256];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  uint64_t fields[7] = {};
  int field = 0;
  bool inNumber = false;
  // A field is counted only when a non-digit follows its number, so a number cut off at the end of
  // the text does not count.
  for (const char* c = text; *c && field < 7; ++c) {
    if (*c >= '0' && *c <= '9') {
      fields[field] = fields[field] * 10 + uint64_t(*c - '0');
      inNumber = true;
    } else if (inNumber) {
      ++field;
      inNumber = false;
    }
  }
  // Six finished fields suffice, since the highest one used is index 5, the data and stack pages;
  // index 0 is the total program size.
  if (field < 6) return false;
  *total = fields[0];
  *data = fields[5];
  return true;
}

// A crash with most of the memory limit in use: an allocation inside a system
// library failed and the library went on without it. Tells so on standard
// error; true when it did.
bool ReportOutOfMemory(int sig) {
  if (!s_addressLimit && !s_dataLimit) return false;
  uint64_t total = 0, data = 0;
  if (!ReadUsage(&total, &data)) return false;
  const uint64_t page = s_pageSize;
  // Dividing before multiplying avoids overflow for huge limits. With a limit of 1048576 bytes the
  // threshold is 786432, so 200 pages of 4096 bytes (819200) reach it.
  const bool address = s_addressLimit && total * page >= s_addressLimit / 4 * 3;
  const bool heap = s_dataLimit && data * page >= s_dataLimit / 4 * 3;
  if (!address && !heap) return false;
  Text t;
  t.Add("Out of memory: the program used ");
  // When both limits are nearly used up, the address-space figures are the ones reported, here and
  // in the two choices below.
  t.AddDec(static_cast<int64_t>((address ? total : data) * page / 1024));
  t.Add(" kB of its memory limit of ");
  t.AddDec(static_cast<int64_t>((address ? s_addressLimit : s_dataLimit) / 1024));
  t.Add(" kB (");
  t.Add(address ? "ulimit -v" : "ulimit -d");
  t.Add(") and ended on ");
  t.Add(SignalName(sig));
  t.Add(" where an allocation failed\n");
  WriteAll(STDERR_FILENO, t.data, t.length);
  return true;
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  const bool outOfMemory = ReportOutOfMemory(sig);
  // Installed for the memory limit alone: any other crash goes on as it would.
  if (!s_dumpsOn) {
    if (outOfMemory) _exit(1);
    // The signal is blocked while its handler runs, so this one stays pending and takes effect
    // when the handler returns.
    raise(sig);  // the default action is back (SA_RESETHAND)
    return;
  }
  const void* address = info ? info->si_addr : nullptr;
  Print("\nException detected during headless!\nTSL stack frame is!\n");
  const char* stack = ScriptStack();
  Print(stack);
  if (*stack && stack[std::strlen(stack) - 1] != '\n') Print("\n");
  if (s_dumpsOn) CreateMiniDump(sig, address);
  Text t;
  t.Add("Exception happened code=");
  t.AddHex(uint32_t(sig), 8);
  t.Add(" address=0x");
  t.AddHex(reinterpret_cast<uintptr_t>(address), 16);
  t.Add("\n");
  Print(t.data);
  // Unlike exit, _exit runs no atexit handlers or static destructors, which could touch state the
  // crash left broken.
  _exit(1);
}

// Lets the handler run even when the fault was an overflow of the normal stack.
alignas(16) char s_altStack[65536];

}  // namespace

void CrashDump_SetScriptStackWriter(CrashStackWriter writer) { s_stackWriter = writer; }

// Call this before CrashDump_Install, which installs no handlers if dumps are off and no memory
// limit is set.
void CrashDump_SetOptions(bool dumps, bool full, const char* folder) {
  s_dumpsOn = dumps;
  s_dumpFull = full;
  s_dumpFolder[0] = '\0';
  if (folder && std::strlen(folder) < sizeof s_dumpFolder) std::strcpy(s_dumpFolder, folder);
}

void CrashDump_Install() {
  struct rlimit limit {};
  s_addressLimit = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 0;
  s_dataLimit = getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 0;
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0) s_pageSize = static_cast<uint64_t>(page);
  if (!s_dumpsOn && !s_addressLimit && !s_dataLimit) return;
  // Load the unwinder now: its first use may allocate.
  void* frames[2];
  backtrace(frames, 2);
  // Resolve the save area now, so the handler finds it cached.
  Win32_GetSaveFolder();

  stack_t ss{};
  ss.ss_sp = s_altStack;
  ss.ss_size = sizeof s_altStack;
  sigaltstack(&ss, nullptr);

  struct sigaction sa {};
  sa.sa_sigaction = OnFatalSignal;
  // SA_RESETHAND also means that a second fault of the same kind inside the handler ends the
  // process instead of entering it again.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}

bool CreateMiniDump(int sig, const void* address, char* pathOut, size_t pathSize) {
  char guid[37];
  MakeGuid(guid);
  Print("CreateMiniDump called...\n");
  Text line;
  line.Add("minidump - ");
  line.Add(guid);
  line.Add("\n");
  Print(line.data);

  const char* folder = s_dumpFolder;
  if (!folder || !*folder) folder = Win32_GetSaveFolder();
  if (!folder || !*folder) folder = Folder_GetTempFolder();
  Text path;
  path.Add(folder);
  if (path.length > 0 && path.data[path.length - 1] != '/' && path.data[path.length - 1] != '\\')
    path.Add("/");
  mkdir(folder, 0755);  // failure ignored: the open below reports it
  path.Add(guid);
  path.Add(".dmp");
  // Copied before the file is opened, so the caller gets the attempted path even when the result
  // is false; a small buffer receives a shortened, terminated path.
  if (pathOut && pathSize > 0) {
    size_t n = path.length < pathSize - 1 ? path.length : pathSize - 1;
    std::memcpy(pathOut, path.data, n);
    pathOut[n] = '\0';
  }

  // O_NOFOLLOW makes the open fail if the file name is a symbolic link, and 0600 limits access to
  // the owner.
  int fd = open(path.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    Text err;
    err.Add("CreateFile ");
    err.Add(path.data);
    err.Add(" failed. Error: ");
    // errno still belongs to the failed open, because the Add calls before it make no system
    // calls.
    err.AddDec(errno);
    err.Add(" \n");
    Print(err.data);
    return false;
  }
  Text body;
  body.Add("Tessaro crash dump\nsignal: ");
  body.AddDec(sig);
  body.Add(" (");
  body.Add(SignalName(sig));
  body.Add(")\naddress: 0x");
  body.AddHex(reinterpret_cast<uintptr_t>(address), 16);
  body.Add("\nscript stack:\n");
  WriteAll(fd, body.data, body.length);
  const char* stack = ScriptStack();
  // Written straight from its buffer rather than through body, since the stack text can reach
  // 16383 characters and a Text holds 8191.
  WriteAll(fd, stack, std::strlen(stack));
  if (*stack && stack[std::strlen(stack) - 1] != '\n') WriteAll(fd, "\n", 1);
  if (s_dumpFull) {
    static const char kNative[] = "native stack:\n";
    WriteAll(fd, kNative, sizeof kNative - 1);
    void* frames[64];
    int count = backtrace(frames, 64);
    // Writes the symbol lines directly to the descriptor; backtrace_symbols would allocate its
    // result with malloc.
    backtrace_symbols_fd(frames, count, fd);
  }
  close(fd);
  Print("Minidump created.\n");
  Text done;
  done.Add("Minidump filepath is ");
  done.Add(path.data);
  done.Add(".\n");
  Print(done.data);
  return true;
}
