// SafeFile::InstallAll: replaces the targets of several finished files
// together. In order: every target is checked before anything is touched,
// the previous versions are kept as backups, the journal is written, and
// the temporaries are renamed; a rename that fails puts back what was
// already replaced. The backups and the journal go once the save is over.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "Base/util/debug/ReportAssert.h"
#include "Core/engine/factory/SafeFile.h"
#include "Core/engine/factory/internal/SaveJournal.h"
#include "Core/engine/factory/internal/SideFiles.h"

using namespace SideFiles;

class SafeFile::Installation {
 public:
  Installation(const std::vector<SafeFile*>& files, std::string* failedPath) : m_failedPath(failedPath) {
    for (SafeFile* f : files)
      if (f) m_files.push_back(f);
  }

  bool Run() {
    if (!CheckTargets()) return false;
    if (m_files.empty()) return true;
    if (!RelateFolders() || !KeepBackups()) return false;
    if (!WriteJournal()) return false;
    return RenameAll();
  }

 private:
  // Abandons every temporary and names the file that could not be replaced.
  bool Fail(const std::string& path) {
    for (SafeFile* f : m_files)
      if (f->m_created) f->Abandon();
    if (m_failedPath) *m_failedPath = path;
    return false;
  }

  // 1. Every target can be replaced: nothing is touched before all are
  // known to be.
  bool CheckTargets() {
    std::set<std::string> targets;
    for (SafeFile* f : m_files) {
      if (!f->m_created || !f->m_finished) return Fail(f->m_path);
      struct stat st;
      if (::stat(f->m_target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Fail(f->m_path);
      if (IsReadOnlyFile(f->m_target)) return Fail(f->m_path);
      const std::string folder = FolderOf(f->m_target);
      if (::access(folder.c_str(), W_OK | X_OK) != 0) return Fail(f->m_path);
      if (FolderOf(f->m_temp) != folder) return Fail(f->m_path);
      if (!targets.insert(f->m_target).second) return Fail(f->m_path);
      if (std::find(m_folders.begin(), m_folders.end(), folder) == m_folders.end()) m_folders.push_back(folder);
    }
    return true;
  }

  // Each folder's journal names the others: they are one folder or siblings.
  // Where two are not, a link that leads into one of them is named (it is
  // what took the save out of its folders), else the file of the second.
  bool RelateFolders() {
    m_relative.assign(m_folders.size(), std::vector<std::string>(m_folders.size()));
    for (size_t a = 0; a < m_folders.size(); ++a)
      for (size_t b = 0; b < m_folders.size(); ++b) {
        m_relative[a][b] = RelativeFolder(m_folders[a], m_folders[b]);
        if (!m_relative[a][b].empty()) continue;
        for (SafeFile* f : m_files) {
          const std::string folder = FolderOf(f->m_target);
          if (f->m_target != f->m_path && (folder == m_folders[a] || folder == m_folders[b]))
            return Fail(f->m_path);
        }
        for (SafeFile* f : m_files)
          if (FolderOf(f->m_target) == m_folders[b]) return Fail(f->m_path);
      }
    return true;
  }

  // 2. The previous versions, kept until the last rename has succeeded.
  bool KeepBackups() {
    m_backups.assign(m_files.size(), std::string());
    for (size_t i = 0; i < m_files.size(); ++i) {
      struct stat st;
      if (::lstat(m_files[i]->m_target.c_str(), &st) != 0) continue;  // a new file
      m_backups[i] = MakeBackup(m_files[i]->m_target);
      if (m_backups[i].empty()) {
        DropBackups();
        return Fail(m_files[i]->m_path);
      }
    }
    return true;
  }

  void DropBackups() {
    for (std::string& b : m_backups) {
      if (b.empty()) continue;
      ::unlink(b.c_str());
      Release(b);
    }
  }

  // 3. The journal, a copy in every folder of the save: a save killed
  // between its first and its last rename is rolled back from it by the
  // next program that reads or saves a level (SafeFile::RemoveStale).
  bool WriteJournal() {
    std::vector<SaveJournal::File> listed;
    for (size_t i = 0; i < m_files.size(); ++i) {
      const std::string written = Identity(m_files[i]->m_temp);
      if (written.empty()) {
        DropBackups();
        return Fail(m_files[i]->m_path);
      }
      listed.push_back(SaveJournal::File{m_files[i]->m_target, m_files[i]->m_temp, m_backups[i], written});
    }
    if (!m_journal.Write(listed, m_folders, m_relative)) {
      DropBackups();
      return Fail(m_files.back()->m_path);
    }
    return true;
  }

  // 4. The renames; a failure puts back what was already replaced. 5. Every
  // file is replaced: the save stands.
  bool RenameAll() {
    for (size_t i = 0; i < m_files.size(); ++i) {
      SafeFile* f = m_files[i];
      if (std::rename(f->m_temp.c_str(), f->m_target.c_str()) == 0) {
        Release(f->m_temp);
        f->m_created = false;
        f->m_finished = false;
        continue;
      }
      PutBack(i);
      SyncFolders();
      m_journal.Remove();
      DropBackups();
      return Fail(f->m_path);
    }
    SyncFolders();
    m_journal.Remove();
    DropBackups();
    return true;
  }

  // Puts back the first `count` files, newest first.
  void PutBack(size_t count) {
    for (size_t j = count; j-- > 0;) {
      const std::string& target = m_files[j]->m_target;
      if (m_backups[j].empty()) {
        ::unlink(target.c_str());  // it did not exist before this save
      } else if (std::rename(m_backups[j].c_str(), target.c_str()) == 0) {
        Release(m_backups[j]);
        m_backups[j].clear();
      } else {
        // Left in place (and never removed by this process).
        REPORT("%s could not be put back; its previous version is kept as %s", target.c_str(),
               m_backups[j].c_str());
        m_backups[j].clear();
      }
    }
  }

  void SyncFolders() {
    for (const std::string& folder : m_folders) SyncFolder(folder);
  }

  std::vector<SafeFile*> m_files;  // the files to install, in order
  std::string* m_failedPath;
  std::vector<std::string> m_folders;  // in the order of their first file
  std::vector<std::vector<std::string>> m_relative;
  std::vector<std::string> m_backups;  // per file; empty for a new one
  SaveJournal m_journal;
};

bool SafeFile::InstallAll(const std::vector<SafeFile*>& files, std::string* failedPath) {
  return Installation(files, failedPath).Run();
}
