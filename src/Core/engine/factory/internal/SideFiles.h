#pragma once
// The hidden files a save keeps beside its targets, and the small file
// system helpers the writer, the installer and the journal share.
//
// Temporaries, backups and journals are named ".<file><tag><pid>.<n>" with
// the tags ".tmp.", ".bak." and ".log.": the writer's process id tells a
// later program whose they are. The one rule: a side file is only removed
// once its writer is known to be gone (WriterIsGone); this process's own
// are held in a registry while a save uses them.
#include <string>
#include <vector>

namespace SideFiles {

extern const char* const kTempTag;
extern const char* const kBackupTag;
extern const char* const kJournalTag;

std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// A new hidden name beside path: ".<file><tag><pid>.<n>", held by this
// process until Release.
std::string SideName(const std::string& path, const char* tag);
void Release(const std::string& sidePath);

// Flushes the folder's entries to disk (best effort).
void SyncFolder(const std::string& folder);
// Writes all of the bytes; false on any failure.
bool WriteAll(int fd, const char* data, size_t size);

// Keeps the current version of path as a backup beside it: a hard link
// where the file system has them, a copy otherwise. Empty on failure.
std::string MakeBackup(const std::string& path);

// The writer's process id in a name ending "<tag><pid>.<n>" with one of the
// three tags, or 0 for any other name.
long WriterOf(const std::string& name, std::string* tagOut = nullptr);
// True when the writer of the named file is gone: its process no longer
// runs, or it is this process and no save of ours holds the file.
bool WriterIsGone(const std::string& name);
bool IsJournal(const std::string& name);

// True when name is "." + target + tag + pid + "." + a number.
bool IsSideNameOf(const std::string& name, const std::string& target, const char* tag, long pid);
// A file name without folder parts.
bool IsPlainFileName(const std::string& name);

// The names in a folder (without "." and "..").
std::vector<std::string> Entries(const std::string& folder);
// What stands at path itself (links not followed).
bool IsRegular(const std::string& path);
bool Exists(const std::string& path);

// How the folder `to` is named from the folder `from` in a journal: "." for
// the same folder, "../NAME" for a sibling; empty for any other.
std::string RelativeFolder(const std::string& from, const std::string& to);

// Which file a path holds: a renamed file keeps all of these, and a later
// file that happens to get the same inode differs in its times. Empty when
// no regular file stands there.
std::string Identity(const std::string& path);

// A path as the reports show it ("content/data/spaces/../levels/A" as
// "content/data/levels/A").
std::string Shown(const std::string& path);

}  // namespace SideFiles
