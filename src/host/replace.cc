#include "host/replace.h"

#include <cerrno>
#include <random>
#include <thread>
#include <vector>

#include "host/error_text.h"
#include "host/replace_steps.h"
#include "text/failure.h"

namespace quillmar {
namespace {

constexpr std::string_view kMark = ".QM";
constexpr size_t kLetters = 6;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Keeps the target's earlier text under a temporary name, so that it can be
// put back. Fails when it cannot; no target has changed yet.
void KeepEarlierText(Replacement& m) {
  if (!m.existed || m.way == Way::Direct) return;
  if (m.way == Way::InPlace) {
    if (const int error = CopyTargetAway(m)) FailSystem("replace", m.out.name, error);
    return;
  }
  // A second name for the earlier file, which the move leaves alone; where
  // the file system has no links, MoveNewText renames it away instead.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(m.base);
    const int error = LinkIn(m, m.name, name);
    if (error == 0) m.backup = name;
    // Removed meanwhile: the new text is simply put in place.
    if (error == ENOENT) m.existed = false;
    if (error != EEXIST) return;
  }
}

// Puts the new text of `m` in place. 0, or the system's error number.
int MoveNewText(Replacement& m) {
  switch (m.way) {
    case Way::Direct:
      return 0;
    case Way::Rename:
      if (m.existed && m.backup.empty()) {
        const std::string name = TemporaryName(m.base);
        const int error = RenameIn(m, m.name, name);
        if (error == ENOENT) {
          m.existed = false;  // removed meanwhile
        } else if (error != 0) {
          return error;
        } else {
          m.backup = name;
          m.changed = true;
        }
      }
      if (const int error = RenameIn(m, m.temporary, m.name)) return error;
      m.changed = true;
      m.temporary.clear();
      return 0;
    case Way::InPlace:
      m.changed = true;
      return CopyOverTarget(m, false);
  }
  return 0;
}

// Puts the earlier text of `m` back where MoveNewText changed the target.
// 0, or the system's error number.
int PutEarlierBack(Replacement& m) {
  if (!m.changed) return 0;
  if (m.way == Way::InPlace) return CopyOverTarget(m, true);
  if (!m.existed) return RemoveIn(m, m.name);
  if (const int error = RenameIn(m, m.backup, m.name)) return error;
  m.backup.clear();
  m.changed = false;
  return 0;
}

// Renames first, copies in place last: a rename that went through is undone
// by another rename, which cannot run out of room as a copy can.
std::vector<Replacement*> InMovingOrder(ReplacementSet& set) {
  std::vector<Replacement*> order;
  for (Way way : {Way::Rename, Way::InPlace})
    for (Replacement& m : set.members)
      if (m.way == way) order.push_back(&m);
  return order;
}

// Puts back every target of `moved` that was changed, last first. The first
// failure is returned, and the earlier text it could not put back is kept
// under its temporary name; an empty failure when all went back.
Failure PutBack(const std::vector<Replacement*>& moved) {
  Failure first;
  for (size_t i = moved.size(); i-- > 0;) {
    Replacement& m = *moved[i];
    const int error = PutEarlierBack(m);
    if (error == 0 || !first.operation.empty()) continue;
    first = Failure{
        "restore", m.out.name,
        ErrorText(error) + (m.backup.empty() ? std::string(" (its earlier text is lost)")
                                             : " (its earlier text is kept as " + m.backup + ")"),
        0};
    m.backup.clear();
  }
  return first;
}

}  // namespace

std::string TemporaryBase(const std::string& name, size_t longest) {
  const size_t added = kMark.size() + kLetters;
  if (longest <= added || name.size() + added <= longest) return name;
  size_t cut = longest - added;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

std::string TemporaryName(const std::string& base) {
  std::random_device seed;
  std::mt19937_64 random((static_cast<uint64_t>(seed()) << 32) ^ seed());
  std::string name = base;
  name += kMark;
  for (size_t i = 0; i < kLetters; ++i) name += kAlphabet[random() % kAlphabet.size()];
  return name;
}

bool IsTemporaryName(std::string_view entry) {
  if (entry.size() < kMark.size() + kLetters) return false;
  const size_t mark = entry.size() - kLetters - kMark.size();
  return entry.substr(mark, kMark.size()) == kMark &&
         entry.find_first_not_of(kAlphabet, mark + kMark.size()) == std::string_view::npos;
}

bool IsTemporaryOf(std::string_view entry, std::string_view base) {
  return entry.size() == base.size() + kMark.size() + kLetters &&
         entry.substr(0, base.size()) == base && IsTemporaryName(entry);
}

void WaitAgain(LockWait& wait, const std::string& written, Console& con) {
  if (std::chrono::steady_clock::now() >= wait.until)
    Fail(Failure{"lock the folder of", written, "another run of QUILLMAR kept it locked too long",
                 0});
  if (!wait.told)
    PrintLine(con, "Waiting for another run of QUILLMAR to finish with " + written + "...");
  wait.told = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

ReplacementSet::~ReplacementSet() {
  std::lock_guard<std::mutex> hold(lock);
  DiscardReplacements(*this);
}

OutputFile& AddReplacement(ReplacementSet& set, const std::string& written, Console& con) {
  Replacement* m;
  {
    std::lock_guard<std::mutex> hold(set.lock);
    m = &set.members.emplace_back();
  }
  StartMember(set, *m, written, con);
  return m->out;
}

void CommitReplacements(ReplacementSet& set, Console& con) {
  // Locked first: on Windows a temporary is guarded by its open handle until
  // it is finished, and by the lock from then on.
  LockFolders(set, con);
  for (Replacement& m : set.members) FinishNewText(m);
  std::lock_guard<std::mutex> hold(set.lock);
  for (Replacement& m : set.members) SettleWay(m);
  for (Replacement& m : set.members) KeepEarlierText(m);
  const std::vector<Replacement*> order = InMovingOrder(set);
  for (size_t i = 0; i < order.size(); ++i) {
    const int error = MoveNewText(*order[i]);
    if (error == 0) continue;
    const Failure restore = PutBack({order.begin(), order.begin() + static_cast<long>(i) + 1});
    if (!restore.operation.empty()) Fail(restore);
    Fail(Failure{"replace", order[i]->out.name, ErrorText(error), 0});
  }
  set.committed = true;
  DiscardReplacements(set);
}

void RemoveTemporaryNames(ReplacementSet& set) {
  for (Replacement& m : set.members)
    for (std::string* name : {&m.temporary, &m.backup})
      if (!name->empty() && RemoveIn(m, *name) == 0) name->clear();
}

void DiscardReplacements(ReplacementSet& set) {
  for (Replacement& m : set.members) RemoveTemporaries(m);
  UnlockFolders(set);
}

}  // namespace quillmar
