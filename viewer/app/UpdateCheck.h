// The update check's system side (Windows): the version fetch on a worker
// thread, and the updater extracted, checked and started. The fetch never
// blocks the caller: its outcome comes back as a posted message, and only
// the parsed version numbers cross back from the worker.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "viewer/app/UpdateVersion.h"

namespace pgapp {

// Limits of one fetch: the answer is a short text, so a longer one is
// refused whole; each connect, send and receive waits at most kFetchTimeoutMs
// and the whole fetch at most kFetchDeadlineMs.
constexpr size_t kMaxVersionAnswer = 1024;
constexpr unsigned kFetchTimeoutMs = 10000;
constexpr unsigned kFetchDeadlineMs = 30000;

struct FetchOutcome {
  bool reached = false;  // the address answered with a success status
  bool found = false;    // a version group was parsed from the answer
  VersionNumbers version = {-1, -1, -1, -1};
};

// One fetch at a time, on a worker thread that owns a share of the state: the
// object may be destroyed while the worker runs (it is told to stop, its
// connection is closed, and it ends on its own without touching the caller).
class VersionFetch {
public:
  VersionFetch(std::string address, std::string userAgent);
  ~VersionFetch();
  VersionFetch(const VersionFetch&) = delete;
  VersionFetch& operator=(const VersionFetch&) = delete;

  // Starts a fetch unless one is running; when it ends, `message` is posted
  // to `window` (an HWND). False when a fetch is running or no thread starts.
  bool start(void* window, unsigned message);
  bool running() const;
  // The outcome of the last fetch that ended.
  FetchOutcome outcome() const;

  struct State;

private:
  std::shared_ptr<State> state_;
};

// The update address: string resource 126 of the program; in test builds the
// environment variable PAGORA_UPDATE_ADDRESS replaces it.
std::string updateAddress();

// The updater copy, extracted into a new private folder of the temporary
// folder, checked against the SHA-256 digest compiled into the program, and
// kept open against writes until it is started.
class PreparedUpdater {
public:
  PreparedUpdater() = default;
  ~PreparedUpdater();
  PreparedUpdater(const PreparedUpdater&) = delete;
  PreparedUpdater& operator=(const PreparedUpdater&) = delete;

  // Extracts the first entry of the archive bytes. Any failure (no folder,
  // an existing name, a damaged archive, a wrong digest, a short write)
  // removes what was made and answers false with the reason.
  bool extract(const void* archive, size_t size, const std::string& digestHex, std::string* error);
  const std::string& path() const { return path_; }
  const std::string& folder() const { return folder_; }
  bool ready() const { return hold_ != nullptr; }
  // Starts the program with its explicit path and the given command line
  // (whose first argument is the quoted path), then lets go of it.
  bool start(const std::string& commandLine);
  // Removes the copy and its folder (when it was not started).
  void discard();

private:
  std::string folder_, path_;
  void* hold_ = nullptr;
};

// Resource "COMPRESSED" 350 extracted with the compiled digest.
bool extractUpdater(PreparedUpdater* updater, std::string* error);

// The update accepted for `version`: the updater extracted and checked, its
// command line made (into *commandLine) and the program's registry key
// "Software\Pindle\<title>" deleted. False, with nothing changed, when the
// updater cannot be had.
bool prepareUpdate(const VersionNumbers& version, const std::string& appTitle, std::string* commandLine);

// The updater prepared by prepareUpdate, started by the application object at
// its very end. False when none is prepared or it does not start.
bool startPreparedUpdater(const std::string& commandLine);

}  // namespace pgapp
