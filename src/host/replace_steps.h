#pragma once

// The steps by which a set of files is replaced, each done the host's way
// (replace_posix.cc, replace_windows.cc); replace.cc puts them in order.

#include <chrono>
#include <string>
#include <string_view>

#include "host/console.h"
#include "host/replace.h"

namespace quillmar {

// The target's name cut (never inside a UTF-8 character) so that a
// temporary's name, which adds ".QM" and six letters, stays within `longest`
// bytes.
std::string TemporaryBase(const std::string& name, size_t longest);

// A fresh temporary's name for the cut name `base`.
std::string TemporaryName(const std::string& base);

// Whether `entry` is a temporary's name for `base`, as this program or an
// earlier version of it makes them.
bool IsTemporaryOf(std::string_view entry, std::string_view base);

// A wait for a lock another run holds.
struct LockWait {
  std::chrono::steady_clock::time_point until =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool told = false;
};

// Called each time the lock was refused: says on `con` the first time that
// the run waits for the folder of `written`, then pauses a moment. Fails once
// the wait has lasted its time.
void WaitAgain(LockWait& wait, const std::string& written, Console& con);

// Makes `m` a member for the file at `written`: finds the target through any
// links, decides its way, and creates the temporary for its new text with the
// target's mode, owner and group. Holds set.lock only while the temporary is
// created and recorded. Fails as AddReplacement says.
void StartMember(ReplacementSet& set, Replacement& m, const std::string& written, Console& con);

// Looks at the target of `m` again once its folder is locked, so that no
// other run is moving a set there, and decides its way: a rename (the new
// file given the target's owner, group and mode), a rename of a file that is
// no longer there, or a copy in place (the target opened without following a
// link, and only if it is still the file looked at). Fails when the target
// cannot be looked at or opened, or is now a link another user planted in a
// sticky folder.
void SettleWay(Replacement& m);

// Closes the new text of `m` and writes it to disk. Fails when it cannot.
void FinishNewText(Replacement& m);

// Takes the lock of every member's folder, waiting a bounded time (with a line
// on `con`) while another run holds one. Fails when the wait ends.
void LockFolders(ReplacementSet& set, Console& con);

// Gives the folder locks back, after writing the folders' entries to disk.
// Never fails.
void UnlockFolders(ReplacementSet& set);

// The system calls on the names of a member's folder; each returns 0 or the
// system's error number (errno values on every host).
// Renames `from` to `to`, which it replaces.
int RenameIn(const Replacement& m, const std::string& from, const std::string& to);
// Makes `to` a second name of `from`; EEXIST when `to` is taken.
int LinkIn(const Replacement& m, const std::string& from, const std::string& to);
// Removes the name `name`.
int RemoveIn(const Replacement& m, const std::string& name);
// Copies the target's text into a new temporary, named in m.backup.
int CopyTargetAway(Replacement& m);
// Copies the new text (or, with `earlier`, the text kept in m.backup) over
// the target, which then ends where that text does, and writes it to disk.
int CopyOverTarget(Replacement& m, bool earlier);

// Removes the temporaries of `m` (new text, earlier text) and closes its
// files. Never fails.
void RemoveTemporaries(Replacement& m);

}  // namespace quillmar
