#pragma once
// Writes data files whole or not at all: the text goes to a temporary file
// in the target's folder, every write and the close are checked, the data
// is flushed to disk, and only then is the temporary renamed over the
// target. On any failure the temporary is removed and the old file stays as
// it was. Several files that belong together (a level and its spaces) are
// replaced together by InstallAll, which puts back what it had replaced
// when a later rename fails.
//
// A replaced file keeps its permissions. A read-only file (no write
// permission at all, or none for this process) is never replaced. A link
// is followed: the file it leads to is written through the same steps, and
// the link stays.
//
// Temporaries and backups are hidden files beside their target named
// ".<file>.tmp.<pid>.<n>" and ".<file>.bak.<pid>.<n>": the writer's process
// id tells a later program whether the writer is gone and what it left can
// be removed. While InstallAll renames, a journal ".<last file>.log.<pid>.<n>"
// in every folder of the save lists its files, so that a save killed between
// two renames is rolled back whole; the writer holds a lock on the journal,
// which tells that it is gone even when another process has its id by then.
#include <string>
#include <vector>

#include "Base/util/file/File.h"

class SafeFile {
 public:
  explicit SafeFile(std::string path);
  ~SafeFile();  // removes the temporary unless committed
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // Creates the temporary beside the file to replace (the one a link leads
  // to), with that file's permissions; false when it cannot be created, the
  // file is read-only, a link leads to no file, or something other than a
  // regular file stands there.
  bool Begin();
  // The stream to write to (valid after Begin).
  File& Stream() { return m_file; }
  // Checks every write, flushes, syncs and closes the temporary; false on
  // any failure (the temporary is then removed).
  bool Finish();
  // Renames the finished temporary over the target; false on failure.
  bool Install();
  // Finish, then Install.
  bool Commit() { return Finish() && Install(); }

  // Replaces the targets of finished files all together or not at all, as
  // far as the file system allows: every target is checked (a regular file
  // or nothing, in a writable folder, named once; the folders one folder or
  // siblings) before the first rename; the previous versions are kept as
  // backups, and the journal written, until the last rename has succeeded;
  // a rename that fails puts back every file already replaced. On failure
  // returns false, every temporary is gone, and failedPath names the file
  // that could not be replaced.
  static bool InstallAll(const std::vector<SafeFile*>& files, std::string* failedPath);

  // Removes the temporaries and backups that writers which are gone (their
  // process no longer runs) left in the folder, and those of this process
  // that no save holds any more (a clean-up the folder refused). Files of
  // other running writers are left alone. A journal whose writer is gone
  // (its lock is free) is acted on first, in every folder it names: when the
  // killed save had replaced some but not all of its files, each replaced one
  // gets its backup back (a new one is removed) and a report names the level
  // file rolled back; when it had replaced them all, the save stands. Every
  // read of a level or space runs this first (Factory::LoadLevel).
  static void RemoveStale(const std::string& folder);

  const std::string& Path() const { return m_path; }
  // The path as reports show it: with the file a link leads to, or that it
  // leads to no file.
  std::string Described() const;

 private:
  class Installation;  // InstallAll's steps

  void Abandon();

  std::string m_path;
  std::string m_target;  // the file replaced: m_path, or where the link at m_path leads
  bool m_deadLink = false;  // m_path is a link that leads to no file
  std::string m_temp;
  File m_file;
  bool m_created = false;
  bool m_finished = false;
};

// True when the file exists as a regular file or anything else at path.
bool PathExists(const std::string& path);

// True when the regular file at path (a link followed) is protected from
// writing: it has no write permission for anyone, or none for this
// process. Told by its permission bits too, so that a process that may
// write anything (root) still leaves a protected file alone.
bool IsReadOnlyFile(const std::string& path);
// Reports each of the files that is read-only ("<path> is read-only: not
// saved"); true when any is.
bool ReportReadOnly(const std::vector<std::string>& paths);
