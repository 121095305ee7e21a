#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/console.h"
#include "host/files.h"

namespace quillmar {

// How the new text of a file reaches its target.
enum class Way {
  Rename,   // the new file is moved onto the target's name
  InPlace,  // the new text is copied into the target itself, which keeps its
            // other names (hard links), its owner and its group
  Direct,   // a device or a pipe: written as the run goes, nothing to move
};

// One file of a set: its new text is written beside the target under a
// temporary name (the target's, cut to fit, with ".QM" and six letters),
// and reaches the target only when the whole set does.
struct Replacement {
  OutputFile out;  // the new text; out.name is the path as written
  Way way = Way::Rename;
  bool existed = false;   // there was a target before the run
  std::string folder;     // host path of the target's folder
  std::string name;       // the target's name in that folder
  std::string base;       // the target's name cut so that a temporary's fits
  std::string temporary;  // name of the new text's file; empty when it has none
                          // (none at all, or one of no name outside a folder
                          // that may not be written)
  std::string backup;     // name of the earlier text's file while the set is moved
  bool changed = false;   // the target has been changed by the move
  // Descriptors: the folder (POSIX only), the new text's file (kept open, it
  // tells other runs the temporary is alive) and, for a copy in place, the
  // target and its earlier text; -1 when none.
  int folder_fd = -1;
  int temporary_fd = -1;
  int target_fd = -1;
  int backup_fd = -1;
  unsigned fresh_mode = 0;  // the mode a new file gets in the folder (POSIX)
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
};

// Files replaced together: a run leaves all their earlier texts or all the new.
struct ReplacementSet {
  std::deque<Replacement> members;  // a deque: members never move in memory
  bool committed = false;           // every new text is in place
  std::mutex lock;                  // held while temporaries are made, moved or removed
  std::vector<std::intptr_t> held;  // folder locks: descriptors (POSIX), mutexes (Windows)
  ReplacementSet() = default;
  ReplacementSet(const ReplacementSet&) = delete;
  ReplacementSet& operator=(const ReplacementSet&) = delete;
  ~ReplacementSet();  // removes whatever was not moved into place
};

// Adds the file at the DOS path `written` to the set and returns where its
// new text is to be written (close it with CloseOutput). Fails, as creating
// the file would, when the target is a folder or may not be written, when its
// folder is missing, or when it is a link planted by another user in a shared
// sticky folder; prints a line on `con` while another run holds the folder.
OutputFile& AddReplacement(ReplacementSet& set, const std::string& written, Console& con);

// Moves the new texts of every member into place, all or none, once each is
// complete and on disk. Fails when one cannot be moved; the earlier files are
// then back in place and no temporary is left.
void CommitReplacements(ReplacementSet& set, Console& con);

// Whether the file name `entry` is of the form this program gives the
// temporaries of a set (some name, ".QM" and six letters or digits), which
// are never logs: new texts being written, earlier texts kept aside, and the
// leftovers of a killed run. Never fails.
bool IsTemporaryName(std::string_view entry);

// Removes the names of the temporaries of a set that is not to be moved, and
// only them: their files stay open and the locks held, for they may be in use
// by the thread writing the set (a stop signal's thread calls this just before
// the process ends); set.lock must be held. Never fails.
void RemoveTemporaryNames(ReplacementSet& set);

// Removes the temporaries of a set that is not to be moved (none once it is
// committed) and gives its locks back; set.lock must be held. Never fails.
void DiscardReplacements(ReplacementSet& set);

}  // namespace quillmar
