#pragma once
// The browser's profile folders: each browser gets a fresh folder
// "vantorel-web-PID-XXXXXX" in the temporary folder (a short one of the
// system's when $TMPDIR is too long for the browser's socket), PID the game
// process that owns it, removed when the browser stops or the process exits
// (also through exit() and quick_exit()), or else by the next run once
// owner and browser are gone.
// The rule: the temporary folder is shared, so removal never follows a link
// and touches only folders of our own user.
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace webview::detail {

// The browser makes its one socket in a folder of its own in the profile
// ("org.chromium.Chromium.XXXXXX/SingletonSocket", 45 characters after the
// profile's path with its separator), and a socket's path holds 107
// characters at most: a profile's path is kept to this length, which
// leaves a little room for a longer name of the browser's folder.
constexpr size_t kMaxProfilePath = 60;

// Where profiles go: $TMPDIR (or /tmp), unless a profile's path there
// would be longer than kMaxProfilePath; then the first of /tmp, /var/tmp
// and /dev/shm that is short enough and writable.
std::string ProfileFolder();
// The length of a profile's path in `folder` for that owner.
size_t ProfilePathLength(const std::string& folder, pid_t owner);

// Makes a fresh profile folder in ProfileFolder(), after removing the stale
// ones there; its path, or "" with error set.
std::string MakeProfile(std::string& error);

// Removes the folder and everything in it under the rule above; true when
// it is gone.
bool RemoveTree(const std::string& path);

// Removes the profile folders under `folder` whose owner and browser are
// both gone; folders of live owners, of other users, and anything that is
// not a plain folder are left alone.
void RemoveStaleProfiles(const std::string& folder);

// The running browsers of this process, each with its profile: at exit they
// are killed and their profiles removed. Forget a browser once it is reaped.
void AddLiveBrowser(pid_t browser, const std::string& profile);
void ForgetLiveBrowser(const std::string& profile);

// Whether a member of the process group is still running (zombies aside):
// the browser's helpers stay in its group.
bool GroupHasLiveMembers(pid_t group);

}  // namespace webview::detail
