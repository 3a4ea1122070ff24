#pragma once
// The browser's profile folders: each browser gets a fresh folder
// "vantorel-web-PID-XXXXXX" in the temporary folder, PID the game process
// that owns it, removed when the browser stops or the process exits (also
// through exit()), or else by the next run once owner and browser are gone.
// The rule: the temporary folder is shared, so removal never follows a link
// and touches only folders of our own user.
#include <sys/types.h>

#include <string>

namespace webview::detail {

// Makes a fresh profile folder in $TMPDIR (or /tmp), after removing the
// stale ones there; its path, or "" with error set.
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
