#pragma once
// The journal of a save that replaces several files: while the renames run,
// a copy in every folder of the save lists each file with its temporary,
// its backup and the identity of what the save wrote, so that a save killed
// between two renames can be rolled back whole by the next program.
//
// The one rule: a journal is acted on only once its writer is gone; then a
// save that replaced some but not all of its files is rolled back, and one
// that replaced them all stands. The writer holds a lock on every copy from
// the moment it makes it until it removes it, and the kernel drops the lock
// when the writer dies: whether the writer is gone is told by that lock, not
// by its process id, which another process may hold by then.
#include <string>
#include <vector>

class SaveJournal {
 public:
  // One file of the save; full paths. backup is empty for a file the save
  // creates; written is the identity (SideFiles::Identity) of the temporary.
  struct File {
    std::string target;
    std::string temp;
    std::string backup;
    std::string written;
  };

  SaveJournal() = default;
  ~SaveJournal();  // lets go of the copies' locks (Remove removes them)
  SaveJournal(const SaveJournal&) = delete;
  SaveJournal& operator=(const SaveJournal&) = delete;

  // Writes and syncs a copy in every folder (the folders of the files, in
  // order; relative[a][b] names folder b from folder a), named after the
  // last file, and holds their locks. False, with no copy left, when one
  // could not be written.
  bool Write(const std::vector<File>& files, const std::vector<std::string>& folders,
             const std::vector<std::vector<std::string>>& relative);
  // Removes every copy, then lets go of their locks: the save is over,
  // kept or undone.
  void Remove();

  enum class Outcome {
    kWriterAlive,  // its writer still holds it (or another program is finishing it)
    kDone,         // finished or rolled back, the journal removed (or gone already)
    kStuck,        // a file could not be put back; everything stays for a later try
  };
  // Finishes the save whose journal copy named name lies in folder, once its
  // writer is gone: when every file was replaced the save stands and only its
  // backups go; otherwise each file it had already replaced gets its backup
  // back (one it created is removed) and one report names the level rolled
  // back.
  static Outcome Recover(const std::string& folder, const std::string& name);

 private:
  std::string m_name;
  std::vector<std::string> m_copies;
  std::vector<int> m_locks;  // an open descriptor per copy, holding its lock
};
