// The browser's profile folders: making one, the removal that never follows
// a link, the list of running browsers that an exit() still ends, and the
// removal of folders left by earlier runs.
#include "compat/webview/Profiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

namespace webview::detail {

namespace {

constexpr const char* kProfilePrefix = "vantorel-web-";

// Removes the folder `name` in `parent` and everything in it, never
// following a link: the temporary folder is shared, and a link planted there
// must not lead the removal anywhere else. Only folders of our own user are
// touched.
bool RemoveTreeAt(int parent, const char* name, int depth = 0) {
  if (depth > 64) return false;
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) {
    close(fd);
    return false;
  }
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  // Names first, removal after: a folder is not changed while it is read.
  std::vector<std::string> children;
  while (dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      children.emplace_back(entry->d_name);
  for (const auto& child : children) {
    struct stat childInfo;
    if (fstatat(fd, child.c_str(), &childInfo, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(childInfo.st_mode))
      RemoveTreeAt(fd, child.c_str(), depth + 1);
    else
      unlinkat(fd, child.c_str(), 0);
  }
  closedir(dir);
  return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

bool RemoveTree(const std::string& path) {
  const std::filesystem::path p(path);
  int parent = open(p.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return false;
  const bool removed = RemoveTreeAt(parent, p.filename().c_str());
  close(parent);
  return removed;
}

namespace {

// Whether process `pid` exists (another user's counts).
bool ProcessAlive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Browsers of this process that are running, so that an ordinary exit()
// (the window's quit path ends the game that way) still ends them and
// removes their profiles. Made once and never destroyed: it must outlive
// every static destructor that may run before the exit handler.
struct LiveBrowsers {
  std::mutex mutex;
  pid_t owner = 0;  // a forked child inherits the list; only the owner acts on it
  std::vector<std::pair<pid_t, std::string>> list;  // browser, profile

  static LiveBrowsers& Get() {
    static auto* live = new LiveBrowsers;
    return *live;
  }
  void Add(pid_t browser, const std::string& profile) {
    static std::once_flag registered;
    // quick_exit too: a game deaf to a quit signal is ended that way.
    std::call_once(registered, [] {
      std::atexit(EndAtExit);
      std::at_quick_exit(EndAtExit);
    });
    std::lock_guard<std::mutex> lock(mutex);
    owner = getpid();
    list.emplace_back(browser, profile);
  }
  void Remove(const std::string& profile) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->second == profile) {
        list.erase(it);
        return;
      }
  }
  static void EndAtExit() {
    LiveBrowsers& live = Get();
    std::lock_guard<std::mutex> lock(live.mutex);
    if (live.owner != getpid()) return;
    for (const auto& [browser, profile] : live.list) {
      // No goodbye to the browser: we are leaving now. Its helpers share its
      // process group; once they are all gone nothing writes into the
      // profile any more.
      kill(-browser, SIGKILL);
      kill(browser, SIGKILL);
      int status;
      while (waitpid(browser, &status, 0) < 0 && errno == EINTR) {
      }
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (GroupHasLiveMembers(browser) && std::chrono::steady_clock::now() < end) usleep(2000);
      RemoveTree(profile);
    }
    live.list.clear();
  }
};

// The browser of a profile, from the lock it keeps there ("host-PID"); 0
// when there is none.
pid_t ProfileBrowser(int folderFd) {
  char target[256];
  ssize_t n = readlinkat(folderFd, "SingletonLock", target, sizeof target - 1);
  if (n <= 0) return 0;
  target[n] = 0;
  const char* dash = std::strrchr(target, '-');
  if (!dash || !dash[1]) return 0;
  char* end = nullptr;
  long pid = std::strtol(dash + 1, &end, 10);
  return *end == 0 && pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

// The browser's helpers (renderers, GPU, zygotes) stay in its process group;
// a group member that is not a zombie means something is still running.
bool GroupHasLiveMembers(pid_t group) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    FILE* f = std::fopen(("/proc/" + name + "/stat").c_str(), "r");
    if (!f) continue;
    char buf[512];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* close = std::strrchr(buf, ')');
    if (!close) continue;
    char state = 0;
    int ppid = 0, pgrp = 0;
    if (std::sscanf(close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

size_t ProfilePathLength(const std::string& folder, pid_t owner) {
  return folder.size() + 1 + std::strlen(kProfilePrefix) + std::to_string(owner).size() + std::strlen("-XXXXXX");
}

std::string ProfileFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string asked = tmp && *tmp ? tmp : "/tmp";
  const pid_t owner = getpid();
  if (ProfilePathLength(asked, owner) <= kMaxProfilePath) return asked;
  // The browser's socket would not fit under the temporary folder asked
  // for: a short one of the system's takes the profile.
  for (const char* folder : {"/tmp", "/var/tmp", "/dev/shm"}) {
    struct stat info;
    if (stat(folder, &info) == 0 && S_ISDIR(info.st_mode) && access(folder, W_OK | X_OK) == 0 &&
        ProfilePathLength(folder, owner) <= kMaxProfilePath)
      return folder;
  }
  return asked;  // the browser will say why it cannot start
}

std::string MakeProfile(std::string& error) {
  const std::string tmpFolder = ProfileFolder();
  // Profiles of earlier runs that ended without removing theirs (killed,
  // crashed): their owners are named in them and checked before removal.
  RemoveStaleProfiles(tmpFolder);
  std::string tmpl =
      tmpFolder + "/" + kProfilePrefix + std::to_string(getpid()) + "-XXXXXX";
  std::vector<char> dir(tmpl.begin(), tmpl.end());
  dir.push_back(0);
  if (!mkdtemp(dir.data())) {
    error = std::string("cannot make a profile folder: ") + std::strerror(errno);
    return std::string();
  }
  return dir.data();
}

void AddLiveBrowser(pid_t browser, const std::string& profile) { LiveBrowsers::Get().Add(browser, profile); }

void ForgetLiveBrowser(const std::string& profile) { LiveBrowsers::Get().Remove(profile); }

void RemoveStaleProfiles(const std::string& folder) {
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return;
  }
  const size_t prefix = std::strlen(kProfilePrefix);
  std::vector<std::string> stale;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, kProfilePrefix, prefix) != 0) continue;
    char* end = nullptr;
    errno = 0;
    long owner = std::strtol(name + prefix, &end, 10);
    if (errno != 0 || end == name + prefix || *end != '-' || owner <= 0 || owner > INT32_MAX)
      continue;  // not one of ours, or made before owners were named
    if (owner == getpid() || ProcessAlive(static_cast<pid_t>(owner))) continue;
    int profileFd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (profileFd < 0) continue;
    // The browser normally dies with its owner; one that outlived it may
    // still be writing here.
    const pid_t browser = ProfileBrowser(profileFd);
    close(profileFd);
    if (browser > 0 && GroupHasLiveMembers(browser)) continue;
    stale.push_back(name);
  }
  for (const auto& name : stale) RemoveTreeAt(dirFd, name.c_str());
  closedir(dir);
}

}  // namespace webview::detail
