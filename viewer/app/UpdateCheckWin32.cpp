/*
 * Implements the network and file halves of the update. VersionFetch shares one State with a
 * detached worker: start claims it, and runFetch opens a WinINet session, publishes it so the
 * owner can close it, reads a capped answer, parses it and posts the caller's message unless
 * stopped. PreparedUpdater writes the embedded archive into a newly created, randomly named folder
 * under the temporary folder, takes its first entry into memory, compares its SHA-256 with the
 * compiled digest, writes it out, holds it open with writes denied and checks it again through
 * that handle. prepareUpdate fills one process-wide PreparedUpdater and builds its command line;
 * startPreparedUpdater starts it later.
 */
#include "viewer/app/UpdateCheck.h"

#include <windows.h>
#include <bcrypt.h>
#include <wininet.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/ArchiveApi.h"
#include "viewer/app/Sha256.h"
#include "viewer/app/StartupRules.h"
#include "viewer/app/UpdaterDigest.h"

namespace pgapp {

// ---- the version fetch ----

struct VersionFetch::State {
  // address and userAgent are set before any start and only read afterwards; the other fields are
  // read and written under lock by both the owner and the worker.
  std::string address, userAgent;
  mutable std::mutex lock;
  // running is set by start and cleared by the worker; stop is set only by the destructor and
  // never cleared.
  bool running = false;
  bool stop = false;
  HINTERNET session = nullptr;  // closed by the owner to break a waiting read
  FetchOutcome outcome;
};

namespace {

// Closes the request on every early return of fetchText.
struct InetHandle {
  HINTERNET h = nullptr;
  ~InetHandle() {
    if (h) InternetCloseHandle(h);
  }
};

// Reads the answer; false when the address cannot be reached, answers with
// a failure status, or sends more than the cap or for longer than the
// deadline.
bool fetchText(VersionFetch::State& st, HINTERNET session, std::string* text) {
  // The timeouts are set on the session before the request is opened from it; the loop's own
  // deadline bounds a server that keeps sending small pieces.
  DWORD timeout = kFetchTimeoutMs;
  InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
  InternetSetOptionA(session, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout);
  InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  InetHandle request;
  // Always reload, raw data, nothing written to the cache.
  request.h = InternetOpenUrlA(session, st.address.c_str(), nullptr, 0,
                               INTERNET_FLAG_RELOAD | INTERNET_FLAG_RAW_DATA | INTERNET_FLAG_NO_CACHE_WRITE, 1);
  if (!request.h) return false;
  DWORD status = 0, len = sizeof status;
  // A status that cannot be read is not refused; only a readable one outside 200 to 299 is, so 404
  // or 304 return false.
  if (HttpQueryInfoA(request.h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr) &&
      (status < 200 || status >= 300))
    return false;
  // Counted after the status arrives, so connecting is not part of the deadline.
  ULONGLONG began = GetTickCount64();
  char chunk[256];
  for (;;) {
    {
      std::lock_guard<std::mutex> g(st.lock);
      // Checked before each read; a read already waiting is ended by the destructor closing the
      // session.
      if (st.stop) return false;
    }
    if (GetTickCount64() - began > kFetchDeadlineMs) return false;
    DWORD got = 0;
    if (!InternetReadFile(request.h, chunk, sizeof chunk, &got)) return false;
    if (got == 0) break;
    // Checked before appending, so text never passes kMaxVersionAnswer: with 1000 bytes held, a
    // 256-byte piece makes 1256, over 1024, and the whole answer is refused rather than cut.
    if (text->size() + got > kMaxVersionAnswer) return false;
    text->append(chunk, got);
  }
  return true;
}

// The worker holds its own shared_ptr, so the State outlives a VersionFetch destroyed during the
// fetch.
void runFetch(std::shared_ptr<VersionFetch::State> st, HWND window, UINT message) {
  FetchOutcome out;
  HINTERNET session = InternetOpenA(st->userAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (session) {
    {
      // The session is published only when no stop has come; after a stop it is closed at once and
      // nothing is fetched, so the destructor never misses a session it should close.
      std::lock_guard<std::mutex> g(st->lock);
      if (st->stop) {
        InternetCloseHandle(session);
        session = nullptr;
      } else {
        st->session = session;
      }
    }
    std::string text;
    if (session && fetchText(*st, session, &text)) {
      out.reached = true;
      // An answer without a version gives reached true and found false.
      out.found = parseVersionText(trimVersionText(text), &out.version);
    }
  }
  // The session is closed here unless the destructor closed it first; outcome and running change
  // under one lock, so outcome() never sees running false with the previous outcome.
  std::lock_guard<std::mutex> g(st->lock);
  if (st->session) {
    InternetCloseHandle(st->session);
    st->session = nullptr;
  }
  st->outcome = out;
  st->running = false;
  // After a stop the outcome is still stored but nothing is posted, since the window may be gone.
  if (!st->stop) PostMessageA(window, message, 0, 0);
}

}  // namespace

VersionFetch::VersionFetch(std::string address, std::string userAgent) : state_(std::make_shared<State>()) {
  state_->address = std::move(address);
  state_->userAgent = std::move(userAgent);
}

VersionFetch::~VersionFetch() {
  std::lock_guard<std::mutex> g(state_->lock);
  // The worker sees stop at its next check or its final step; this destructor does not wait for
  // the thread.
  state_->stop = true;
  // Closing the session ends a connect or read the worker is waiting in.
  if (state_->session) {
    InternetCloseHandle(state_->session);
    state_->session = nullptr;
  }
}

bool VersionFetch::start(void* window, unsigned message) {
  {
    // running is claimed under the lock before the thread exists, so two starts cannot both launch
    // one.
    std::lock_guard<std::mutex> g(state_->lock);
    if (state_->running || state_->stop) return false;
    state_->running = true;
  }
  try {
    std::thread(runFetch, state_, static_cast<HWND>(window), UINT(message)).detach();
  } catch (...) {
    // No thread could be made: the claim is undone so a later start can try again.
    std::lock_guard<std::mutex> g(state_->lock);
    state_->running = false;
    return false;
  }
  return true;
}

bool VersionFetch::running() const {
  std::lock_guard<std::mutex> g(state_->lock);
  return state_->running;
}

// Before any fetch ends this is the default outcome: reached and found false, all numbers -1.
FetchOutcome VersionFetch::outcome() const {
  std::lock_guard<std::mutex> g(state_->lock);
  return state_->outcome;
}

std::string updateAddress() {
#ifdef PG_UPDATE_ADDRESS_OVERRIDE
  if (const char* a = std::getenv("PAGORA_UPDATE_ADDRESS")) return a;
#endif
  char buf[1024];
  // LoadStringA returns 0 for a missing string, which gives an empty address; a longer string
  // comes back cut to fit the buffer.
  int n = LoadStringA(GetModuleHandleA(nullptr), 126, buf, sizeof buf);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// ---- the updater copy ----

namespace {

// Largest updater taken from the archive.
constexpr size_t kMaxUpdaterBytes = 16u << 20;

std::string tempFolder() {
  // The same folder the viewer's "-d" looks in when it deletes the copy.
  char buf[MAX_PATH + 1];
  // GetTempPathA returns the length without the terminator, or the needed size when the buffer is
  // short, so anything over MAX_PATH is refused.
  DWORD n = GetTempPathA(sizeof buf, buf);
  if (n == 0 || n > MAX_PATH) return std::string();
  std::string f(buf, n);
  // A trailing separator is ensured so the folder name can be appended directly.
  if (f.back() != '\\' && f.back() != '/') f += '\\';
  return f;
}

// 16 random bytes become 32 lowercase hex digits, each byte high digit first, so 0x3a gives "3a".
bool randomHex(std::string* out) {
  unsigned char bytes[16];
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
  static const char digits[] = "0123456789abcdef";
  out->clear();
  for (unsigned char b : bytes) {
    *out += digits[b >> 4];
    *out += digits[b & 15];
  }
  return true;
}

bool writeNewFile(const std::string& path, const void* data, size_t size) {
  // CREATE_NEW fails on an existing name, so nothing already there is opened or overwritten.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const char* p = static_cast<const char*>(data);
  bool ok = true;
  while (ok && size > 0) {
    // Pieces of at most 1 MiB keep each length within a DWORD: 2.5 MiB goes as 1, 1 and 0.5 MiB.
    DWORD part = DWORD(std::min<size_t>(size, 1u << 20)), wrote = 0;
    ok = WriteFile(h, p, part, &wrote, nullptr) && wrote == part;
    p += part;
    size -= part;
  }
  ok = CloseHandle(h) && ok;
  // A failed or short write, or a failed close, removes the partial file.
  if (!ok) DeleteFileA(path.c_str());
  return ok;
}

// tooLarge tells a refusal at the size cap apart from an extraction error.
struct Collected {
  std::vector<uint8_t> bytes;
  bool tooLarge = false;
};

// p1 is read as the next piece of data and p2 as its length. A piece that would take the total
// past kMaxUpdaterBytes is refused with -1 and marks tooLarge, so nothing beyond 16 MiB is ever
// held.
int32_t collect(uint32_t msg, intptr_t user, intptr_t p1, intptr_t p2) {
  if (msg != kArcMsgData) return -1;  // no passwords or volumes for ours
  Collected* c = reinterpret_cast<Collected*>(user);
  size_t n = size_t(p2);
  if (c->bytes.size() + n > kMaxUpdaterBytes) {
    c->tooLarge = true;
    return -1;
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(p1);
  c->bytes.insert(c->bytes.end(), p, p + n);
  return 1;
}

// The first entry of the archive file, whole, with its CRC checked.
bool firstEntry(const std::string& archivePath, Collected* out, std::string* error) {
  ArchiveOpenRecord rec{};
  rec.archiveName = archivePath.c_str();
  rec.openMode = 1;
  ArchiveHandle* h = openArchive(&rec);
  if (!h) {
    *error = "the updater archive does not open (" + std::to_string(rec.openResult) + ")";
    return false;
  }
  ArchiveEntryHeader hdr{};
  // Only the first entry is read; when its header fails, r keeps that code and nothing is
  // extracted.
  int32_t r = readNextArchiveEntry(h, &hdr);
  if (r == 0) {
    setArchiveDataCallback(h, collect, reinterpret_cast<intptr_t>(out));
    r = extractArchiveEntry(h, 1, nullptr, nullptr);
  }
  closeArchive(h);
  // tooLarge is tested before r, so a size refusal is reported as such and not as the library's
  // code.
  if (out->tooLarge) {
    *error = "the updater is larger than " + std::to_string(kMaxUpdaterBytes) + " bytes";
    return false;
  }
  if (r != 0) {
    *error = "the updater does not extract (" + std::to_string(r) + ")";
    return false;
  }
  return true;
}

bool digestOfHandle(HANDLE h, std::string* hex) {
  Sha256 sha;
  char buf[65536];
  LARGE_INTEGER zero{};
  // Rewinds first, since the handle may be anywhere in the file.
  if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) return false;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) return false;
    if (got == 0) break;
    sha.update(buf, got);
  }
  static const char digits[] = "0123456789abcdef";
  hex->clear();
  for (uint8_t b : sha.finish()) {
    *hex += digits[b >> 4];
    *hex += digits[b & 15];
  }
  return true;
}

PreparedUpdater& preparedUpdater() {
  // Never deleted, so no destructor closes hold_ at static destruction; the handle stays open
  // until start or process end.
  static PreparedUpdater* u = new PreparedUpdater;  // lives to the process's end
  return *u;
}

}  // namespace

// Closes the handle only; files and folder stay.
PreparedUpdater::~PreparedUpdater() {
  if (hold_) CloseHandle(static_cast<HANDLE>(hold_));
}

// Callable in any state, each step undoing only what exists. The handle is closed first because it
// denies other access, which would make DeleteFileA fail; RemoveDirectoryA then finds the folder
// empty.
void PreparedUpdater::discard() {
  if (hold_) {
    CloseHandle(static_cast<HANDLE>(hold_));
    hold_ = nullptr;
  }
  if (!path_.empty()) DeleteFileA(path_.c_str());
  if (!folder_.empty()) RemoveDirectoryA(folder_.c_str());
  path_.clear();
  folder_.clear();
}

bool PreparedUpdater::extract(const void* archive, size_t size, const std::string& digestHex, std::string* error) {
  // Any earlier copy is removed first, so a second call leaves nothing behind.
  discard();
  std::string temp = tempFolder(), name;
  if (temp.empty() || !randomHex(&name)) {
    *error = "no temporary folder";
    return false;
  }
  // A new folder of an unpredictable name: CreateDirectory fails on any name
  // that already exists, so nothing planted there is ever used.
  std::string folder = temp + kUpdaterFolderPrefix + name;
  if (!CreateDirectoryA(folder.c_str(), nullptr)) {
    *error = "cannot create " + folder;
    return false;
  }
  folder_ = folder;
  // The archive is written as a file for openArchive, which takes a name; it is deleted whether or
  // not extraction worked.
  std::string archivePath = folder + "\\updater.zpa";
  Collected got;
  bool ok = writeNewFile(archivePath, archive, size);
  if (!ok) *error = "cannot write " + archivePath;
  if (ok) ok = firstEntry(archivePath, &got, error);
  DeleteFileA(archivePath.c_str());
  // The digest is taken of the bytes in memory before they are written as a program.
  std::string digest = ok ? Sha256::hexDigest(got.bytes.data(), got.bytes.size()) : std::string();
  if (ok && digest != digestHex) {
    *error = "the updater's digest is wrong: " + std::to_string(got.bytes.size()) + " bytes with SHA-256 " + digest;
    ok = false;
  }
  std::string exe = folder + "\\" + kUpdaterFileName;
  if (ok && !writeNewFile(exe, got.bytes.data(), got.bytes.size())) {
    *error = "cannot write " + exe;
    ok = false;
  }
  if (ok) {
    // path_ is set before opening, so a later failure lets discard delete the file.
    path_ = exe;
    // Held open for reading with writes denied until it is started; checked
    // again through that handle, so what starts is what was checked.
    HANDLE h = CreateFileA(exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    std::string again;
    if (h == INVALID_HANDLE_VALUE) {
      *error = "cannot open " + exe;
      ok = false;
    } else {
      // hold_ is set before the second check, so discard closes it when the check fails.
      hold_ = h;
      if (!digestOfHandle(h, &again) || again != digestHex) {
        *error = "the updater changed after it was written";
        ok = false;
      }
    }
  }
  if (!ok) discard();
  return ok;
}

bool PreparedUpdater::start(const std::string& commandLine) {
  if (!hold_) return false;
  // CreateProcessA may write into its command line, so a terminated, writable copy is passed.
  std::vector<char> cmd(commandLine.begin(), commandLine.end());
  cmd.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessA(path_.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &si, &pi);
  // The hold is closed whether or not the process started; on failure path_ and folder_ remain, so
  // discard can still remove them.
  CloseHandle(static_cast<HANDLE>(hold_));
  hold_ = nullptr;
  if (!ok) return false;
  // Only the handles are closed; the started process runs on.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The running copy is now the updater's; the restarted viewer deletes it.
  path_.clear();
  folder_.clear();
  return true;
}

bool extractUpdater(PreparedUpdater* updater, std::string* error) {
  HMODULE m = GetModuleHandleA(nullptr);
  HRSRC res = FindResourceA(m, MAKEINTRESOURCEA(350), "COMPRESSED");
  HGLOBAL g = res ? LoadResource(m, res) : nullptr;
  const void* data = g ? LockResource(g) : nullptr;
  if (!data) {
    *error = "the program holds no updater";
    return false;
  }
  // Resource data belongs to the loaded module and needs no freeing.
  return updater->extract(data, SizeofResource(m, res), kUpdaterDigest, error);
}

// The registry key is deleted only after extraction and the module path succeed, so a failure
// leaves settings untouched; RegDeleteTreeA removes the key with all its subkeys, and its result
// is ignored.
bool prepareUpdate(const VersionNumbers& version, const std::string& appTitle, std::string* commandLine) {
  PreparedUpdater& u = preparedUpdater();
  std::string error;
  if (!extractUpdater(&u, &error)) return false;
  char module[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
  // A result equal to the buffer size means the path was cut, so it is refused and the extracted
  // copy discarded.
  if (n == 0 || n >= sizeof module) {
    u.discard();
    return false;
  }
  std::string modulePath(module, n);
  // Keeps the trailing separator: C:\App\viewer.exe gives C:\App\.
  std::string folder = modulePath.substr(0, modulePath.find_last_of("\\/") + 1);
  *commandLine = buildUpdaterCommandLine(u.path(), version, folder, modulePath);
  std::string key = "Software\\Pindle\\" + appTitle;
  RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
  return true;
}

bool startPreparedUpdater(const std::string& commandLine) {
  // An empty command line means nothing was prepared, and the updater is not started.
  return !commandLine.empty() && preparedUpdater().start(commandLine);
}

}  // namespace pgapp
