/*
 * Checks the replacement of a set of files end to end: AddReplacement gives each member a
 * temporary for its new text, and CommitReplacements then moves or copies the texts over their
 * targets. The tests work on real files in a temporary folder and judge by what is left there: the
 * targets' bytes, the names in the folder, and the way each member took. Several change the folder
 * between the two calls, as another process could, because the way is settled again at the commit
 * on POSIX. Two table tests cover the naming of temporaries without touching the disk.
 */
#include "host/replace.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "host/replace_steps.h"
#include "testing/capture.h"
#include "testing/failure_text.h"
#include "testing/temp_dir.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

// Returns a set so that comparisons don't depend on the order in which the folder is read.
// Subfolders and temporaries are listed too, which is how a leftover shows up; nothing below the
// first level is.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Each test gets its own folder and captured console. Sets are made in the test bodies, so they
// are destroyed, and their temporaries removed, before the folder goes.
struct ReplaceTest : ::testing::Test {
  TempDir dir;
  CapturedConsole console;
  Console& con = console.con;

  // Adds the file `name` of the folder to `set` with the new text `line`.
  void Member(ReplacementSet& set, const std::string& name, std::string_view line) {
    // The new text goes to the member's temporary, not to the target. WriteLine ends it with CR
    // LF, so "new" is later read back as "new\r\n".
    OutputFile& out = AddReplacement(set, dir.File(name), con);
    WriteLine(out, line);
    CloseOutput(out);
  }
};

// The suffix takes 9 bytes, so 255 leaves 246 for the base and 14 leaves 5. With 245 letters, a
// two-byte character and "B", a cut at 246 would split the character, so the base stops at 245.
// With 244 letters the character ends exactly at 246 and is kept; only the "B" goes. A limit of 9
// leaves nothing for the base, hence the whole name.
TEST(TemporaryNames, BaseIsCutToFit) {
  const std::string e_acute = "\xc3\xa9";
  const struct {
    std::string name;
    size_t longest;
    std::string base;
  } cases[] = {
      {"DOORS.ANS", 255, "DOORS.ANS"},
      {std::string(246, 'A'), 255, std::string(246, 'A')},
      // Past 246 bytes the name is cut, so that ".QM" and six letters fit.
      {std::string(247, 'A'), 255, std::string(246, 'A')},
      {std::string(255, 'A'), 255, std::string(246, 'A')},
      {std::string(20, 'A'), 14, "AAAAA"},
      // Never inside a character of two bytes.
      {std::string(245, 'A') + e_acute + "B", 255, std::string(245, 'A')},
      {std::string(244, 'A') + e_acute + "B", 255, std::string(244, 'A') + e_acute},
      // A folder that holds names too short for any temporary: left whole.
      {"DOORS.ANS", 9, "DOORS.ANS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    EXPECT_EQ(TemporaryBase(c.name, c.longest), c.base);
  }
}

TEST(TemporaryNames, OnlyTheProgramsOwnAreRecognised) {
  EXPECT_TRUE(IsTemporaryOf(TemporaryName("DOORS.ANS"), "DOORS.ANS"));
  // Two names for one base must differ, since a run that finds its name taken tries again with a
  // fresh one.
  EXPECT_NE(TemporaryName("DOORS.ANS"), TemporaryName("DOORS.ANS"));
  // What is recognised here may be deleted as a leftover, so the match has to be exact: the whole
  // base, ".QM" in capitals, then six letters or digits. The false rows each break one part of
  // that, with five or seven characters, a hyphen, small letters or a different base.
  const struct {
    const char* entry;
    bool ours;
  } cases[] = {
      {"DOORS.ANS.QMa1B2c3", true},
      {"DOORS.ANS.QMZZZZZZ", true},
      // Another bulletin's, another program's, the target itself.
      {"DOORS.ASC.QMa1B2c3", false},
      {"DOORS.ANS.QMa1B2c", false},
      {"DOORS.ANS.QMa1B2c34", false},
      {"DOORS.ANS.QMa1B2c-", false},
      {"DOORS.ANS.qma1B2c3", false},
      {"DOORS.ANS.bak", false},
      {"DOORS.ANS", false},
      {"XDOORS.ANS.QMa1B2c3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(IsTemporaryOf(c.entry, "DOORS.ANS"), c.ours);
  }
}

TEST_F(ReplaceTest, SetIsMovedIntoPlaceWhole) {
  // The file on disk is in small letters while the member is added in capitals, so the target has
  // to be found whatever its case.
  WriteFileBytes(dir.File("doors.ans"), "old\r\n");
  {
    ReplacementSet set;
    Member(set, "DOORS.ANS", "new");
    Member(set, "NEW.ASC", "fresh");
    // Until the set is committed, the targets hold what they held.
    EXPECT_EQ(ReadFileBytes(dir.File("doors.ans")), "old\r\n");
    // The three are doors.ans and one temporary for each member; NEW.ASC itself doesn't exist
    // before the commit.
    EXPECT_EQ(Names(dir.path()).size(), 3u);
    CommitReplacements(set, con);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("doors.ans")), "new\r\n");
  EXPECT_EQ(ReadFileBytes(dir.File("NEW.ASC")), "fresh\r\n");
  // The target keeps the spelling it had; no temporary file is left.
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"doors.ans", "NEW.ASC"}));
  // A wait for a folder's lock would put a line on the console, so silence also shows that the run
  // never had to wait.
  EXPECT_EQ(console.Out() + console.Err(), "");
}

// Both outputs are still open when the set goes out of scope, so its destruction has to deal with
// the open files as well as remove the temporaries. NEW.ASC, which had no earlier file, must not
// appear at all.
TEST_F(ReplaceTest, SetNotCommittedLeavesTheTargets) {
  WriteFileBytes(dir.File("DOORS.ANS"), "old\r\n");
  {
    ReplacementSet set;
    WriteLine(AddReplacement(set, dir.File("DOORS.ANS"), con), "lost");
    WriteLine(AddReplacement(set, dir.File("NEW.ASC"), con), "lost");
  }
  EXPECT_EQ(ReadFileBytes(dir.File("DOORS.ANS")), "old\r\n");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"DOORS.ANS"}));
}

// The second member is made to fail at its move, after both were prepared without trouble.
// Whatever was done to the first must then be undone, even though it lies in another folder.
TEST_F(ReplaceTest, FailedMovePutsTheEarlierMembersBack) {
  fs::create_directory(dir.File("A"));
  fs::create_directory(dir.File("B"));
  WriteFileBytes(dir.File("A/DOORS.ANS"), "old ansi\r\n");
  WriteFileBytes(dir.File("B/DOORS.ASC"), "old ascii\r\n");
  ReplacementSet set;
  Member(set, "A/DOORS.ANS", "new ansi");
  Member(set, "B/DOORS.ASC", "new ascii");
#ifdef _WIN32
  // A reader that does not let the file be replaced while it reads.
  const HANDLE reader = CreateFileA(dir.File("B/DOORS.ASC").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The reader is opened only after Member has run: StartMember opens the target for writing, and
  // this share mode would make it fail there with "Cannot create" instead.
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
#else
  // Something removed the second member's new text.
  ASSERT_EQ(::unlink((set.members[1].folder + "/" + set.members[1].temporary).c_str()), 0);
#endif
  const std::string failure = FailureOf([&] { CommitReplacements(set, con); });
#ifdef _WIN32
  CloseHandle(reader);
  EXPECT_EQ(failure, "Cannot replace " + dir.File("B/DOORS.ASC") + ": Permission denied");
#else
  EXPECT_EQ(failure, "Cannot replace " + dir.File("B/DOORS.ASC") + ": No such file or directory");
#endif
  EXPECT_EQ(ReadFileBytes(dir.File("A/DOORS.ANS")), "old ansi\r\n");
  EXPECT_EQ(ReadFileBytes(dir.File("B/DOORS.ASC")), "old ascii\r\n");
  {
    // DiscardReplacements is called with set.lock held, the same lock under which StartMember
    // records a new temporary. The call is explicit because the set is still alive when the
    // folders are listed below.
    std::lock_guard<std::mutex> hold(set.lock);
    DiscardReplacements(set);
  }
  EXPECT_EQ(Names(dir.File("A")), (std::set<std::string>{"DOORS.ANS"}));
  EXPECT_EQ(Names(dir.File("B")), (std::set<std::string>{"DOORS.ASC"}));
}

// A rename would give the new text to one name and leave the other on the old file. Copying into
// the file itself keeps both names on the same text.
TEST_F(ReplaceTest, TargetWithOtherNamesIsRewrittenInPlace) {
  WriteFileBytes(dir.File("DOORS.ASC"), "old\r\n");
  fs::create_hard_link(dir.File("DOORS.ASC"), dir.File("BULLET5.BBS"));
  {
    ReplacementSet set;
    Member(set, "DOORS.ASC", "new, and longer than the old text");
    EXPECT_EQ(ReadFileBytes(dir.File("BULLET5.BBS")), "old\r\n");
    CommitReplacements(set, con);
    EXPECT_EQ(set.members[0].way, Way::InPlace);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("DOORS.ASC")), "new, and longer than the old text\r\n");
  EXPECT_EQ(ReadFileBytes(dir.File("BULLET5.BBS")), "new, and longer than the old text\r\n");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"BULLET5.BBS", "DOORS.ASC"}));
  {
    // Shorter again: the target ends where the new text does.
    ReplacementSet set;
    // The file holds 35 bytes from the first round and the new text is one byte. Without cutting
    // the target to length, 34 old bytes would follow the "x".
    OutputFile& ascii = AddReplacement(set, dir.File("DOORS.ASC"), con);
    Write(ascii, "x");
    CloseOutput(ascii);
    CommitReplacements(set, con);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("BULLET5.BBS")), "x");
}

TEST_F(ReplaceTest, LongestNamesGetTemporariesThatFit) {
  // With the 9 bytes of the suffix, 246 still fits uncut in 255, 247 is the first length that must
  // be cut, and 255 is the longest name tried.
  for (size_t length : {246, 247, 250, 255}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'B');
    WriteFileBytes(dir.File(name), "old");
    ReplacementSet set;
    // The output is not closed here, so the commit has to finish the new text itself before moving
    // it.
    Write(AddReplacement(set, dir.File(name), con), "new");
    EXPECT_LE(set.members[0].temporary.size(), 255u);
    CommitReplacements(set, con);
    EXPECT_EQ(ReadFileBytes(dir.File(name)), "new");
    // With the target gone, anything found in the folder at the end is a temporary that was left
    // behind.
    fs::remove(dir.File(name));
  }
  EXPECT_TRUE(Names(dir.path()).empty());
}

TEST_F(ReplaceTest, LeftoversOfEarlierRunsAreRemoved) {
  WriteFileBytes(dir.File("DOORS.ANS"), "old");
  // Left by runs that were killed, in the forms this and earlier versions make.
  WriteFileBytes(dir.File("DOORS.ANS.QMa1B2c3"), "stale");
  WriteFileBytes(dir.File("DOORS.ANS.QMZZZZZZ"), "stale");
  // Not ours: other names, and another bulletin's.
  WriteFileBytes(dir.File("DOORS.ANS.QMa1B2c"), "keep");
  WriteFileBytes(dir.File("DOORS.ANS.bak"), "keep");
  WriteFileBytes(dir.File("OTHER.ANS.QMa1B2c3"), "keep");
  // "folder" has six letters, so this name matches the pattern of a temporary. It has to be kept
  // because it is a directory.
  fs::create_directory(dir.File("DOORS.ANS.QMfolder"));
  // A run still writing its own.
  ReplacementSet live;
  Write(AddReplacement(live, dir.File("DOORS.ANS"), con), "live");
  const std::string live_name = live.members[0].temporary;

  // The second set meets the first one's temporary, whose name matches the pattern just as the
  // stale ones do. On Windows it survives because its open handle doesn't share deletion.
  ReplacementSet set;
  Write(AddReplacement(set, dir.File("DOORS.ANS"), con), "new");
  EXPECT_EQ(Names(dir.path()),
            (std::set<std::string>{"DOORS.ANS", "DOORS.ANS.QMa1B2c", "DOORS.ANS.bak",
                                   "OTHER.ANS.QMa1B2c3", "DOORS.ANS.QMfolder", live_name,
                                   set.members[0].temporary}));
  // The live output has not been closed, and its text is expected not to have reached the file
  // yet; the file only has to be still there.
  EXPECT_EQ(ReadFileBytes(dir.File(live_name)), "");
}

#ifndef _WIN32
TEST_F(ReplaceTest, LinksInSharedStickyFoldersOnlyFromTheirOwnerOrTheUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "links owned by other users need root";
  const uid_t root = 0, other = 65534;
  // A link is refused only when the folder is both sticky and writable by everyone, and the link
  // belongs to neither the folder's owner nor the running user. Each of the last four rows changes
  // one of these conditions, and the link is then followed.
  const struct {
    const char* why;
    mode_t mode;
    uid_t folder_owner;
    uid_t link_owner;
    bool followed;
  } cases[] = {
      {"another user's link in a sticky folder everyone may write", 01777, root, other, false},
      {"the folder owner's link", 01777, other, other, true},
      {"the running user's link", 01777, other, root, true},
      {"not sticky", 0777, root, other, true},
      {"sticky, but not everyone may write", 01775, root, other, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string folder = dir.File("S" + std::to_string(++n));
    const std::string victim = dir.File("VICTIM" + std::to_string(n));
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, 0), 0);
    // The mode is set outright, since the one a new folder gets depends on the umask.
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    WriteFileBytes(victim, "root's");
    fs::create_symlink(victim, folder + "/DOORS.ANS");
    // lchown changes the owner of the link itself; chown would follow it and change the victim's.
    ASSERT_EQ(::lchown((folder + "/DOORS.ANS").c_str(), c.link_owner, 0), 0);
    ReplacementSet set;
    const std::string failure =
        FailureOf([&] { Member(set, "S" + std::to_string(n) + "/DOORS.ANS", "new"); });
    if (c.followed) {
      EXPECT_EQ(failure, "no failure");
      CommitReplacements(set, con);
      EXPECT_EQ(ReadFileBytes(victim), "new\r\n");
    } else {
      EXPECT_EQ(failure, "Cannot create " + folder +
                             "/DOORS.ANS: it is a link another user made in a sticky folder that "
                             "everyone may write");
      EXPECT_EQ(ReadFileBytes(victim), "root's");
    }
    // Followed or refused, the link stays a link: a followed one has its target replaced, not
    // itself.
    EXPECT_TRUE(fs::is_symlink(folder + "/DOORS.ANS"));
  }
}
#endif

#ifndef _WIN32
TEST_F(ReplaceTest, TargetRemovedBeforeTheMoveIsSimplyPutInPlace) {
  WriteFileBytes(dir.File("DOORS.ANS"), "old\r\n");
  WriteFileBytes(dir.File("DOORS.ASC"), "old\r\n");
  ReplacementSet set;
  Member(set, "DOORS.ANS", "new ansi");
  Member(set, "DOORS.ASC", "new ascii");
  // The sysop removes a bulletin while the run goes on.
  ASSERT_EQ(::unlink(dir.File("DOORS.ANS").c_str()), 0);
  CommitReplacements(set, con);
  EXPECT_EQ(ReadFileBytes(dir.File("DOORS.ANS")), "new ansi\r\n");
  EXPECT_EQ(ReadFileBytes(dir.File("DOORS.ASC")), "new ascii\r\n");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"DOORS.ANS", "DOORS.ASC"}));
  // It gets the mode of a new file, not the private one of a temporary.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("DOORS.ANS").c_str(), &st), 0);
  // The umask can be read only by setting it, hence the two calls above. With a mask of 022 the
  // expected mode is 0666 & ~022 = 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ReplaceTest, AnotherNameGoneByTheMoveLeavesARename) {
  // Another run's second name for the earlier text, kept while it moves its
  // set, is there when this run makes its temporary and gone by its move:
  // the target is replaced, not rewritten in place (into the file the other
  // run renames away).
  WriteFileBytes(dir.File("DOORS.ANS"), "old\r\n");
  fs::create_hard_link(dir.File("DOORS.ANS"), dir.File("OTHER.NAME"));
  struct stat before {};
  ASSERT_EQ(::stat(dir.File("DOORS.ANS").c_str(), &before), 0);
  ReplacementSet set;
  Member(set, "DOORS.ANS", "new");
  ASSERT_EQ(::unlink(dir.File("OTHER.NAME").c_str()), 0);
  CommitReplacements(set, con);
  EXPECT_EQ(set.members[0].way, Way::Rename);
  struct stat after {};
  ASSERT_EQ(::stat(dir.File("DOORS.ANS").c_str(), &after), 0);
  // A rename brings in the temporary's own inode, while a copy in place would have kept the old
  // one, so this confirms the way by its effect.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFileBytes(dir.File("DOORS.ANS")), "new\r\n");
}

TEST_F(ReplaceTest, LinkSwappedInBeforeACopyInPlaceIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "links owned by other users need root";
  // Another user's bulletin with a second name, in a sticky folder that
  // everyone may write; before the run moves its set, that user puts a link
  // to a file of root's at the bulletin's name.
  const uid_t other = 65534;
  const std::string folder = dir.File("S");
  fs::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  WriteFileBytes(folder + "/DOORS.ANS", "old\r\n");
  // The second name makes this a candidate for a copy in place, and also keeps the original file
  // reachable once DOORS.ANS is unlinked.
  fs::create_hard_link(folder + "/DOORS.ANS", folder + "/BULLET5.BBS");
  ASSERT_EQ(::chown((folder + "/DOORS.ANS").c_str(), other, other), 0);
  WriteFileBytes(dir.File("VICTIM"), "root's");
  ASSERT_EQ(::chmod(dir.File("VICTIM").c_str(), 0600), 0);
  ReplacementSet set;
  // This succeeds because the name is still a plain file. The link appears only afterwards, so the
  // refusal below comes from the commit and reads "Cannot replace", not "Cannot create".
  Member(set, "S/DOORS.ANS", "new");
  ASSERT_EQ(::unlink((folder + "/DOORS.ANS").c_str()), 0);
  fs::create_symlink(dir.File("VICTIM"), folder + "/DOORS.ANS");
  ASSERT_EQ(::lchown((folder + "/DOORS.ANS").c_str(), other, other), 0);
  EXPECT_EQ(FailureOf([&] { CommitReplacements(set, con); }),
            "Cannot replace " + folder +
                "/DOORS.ANS: it is a link another user made in a sticky folder that everyone "
                "may write");
  EXPECT_EQ(ReadFileBytes(dir.File("VICTIM")), "root's");
  EXPECT_EQ(ReadFileBytes(folder + "/BULLET5.BBS"), "old\r\n");
}

TEST_F(ReplaceTest, TargetInAFolderThatCannotBeWrittenIsRewrittenInPlace) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any folder";
  fs::create_directory(dir.File("RO"));
  WriteFileBytes(dir.File("RO/DOORS.ANS"), "old\r\n");
  // Mode 0555 lets no new name be made in the folder, which rules out a temporary beside the
  // target and a rename. The file itself can still be written.
  ASSERT_EQ(::chmod(dir.File("RO").c_str(), 0555), 0);
  {
    ReplacementSet set;
    Member(set, "RO/DOORS.ANS", "new");
    CommitReplacements(set, con);
    EXPECT_EQ(set.members[0].way, Way::InPlace);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("RO/DOORS.ANS")), "new\r\n");
  EXPECT_EQ(Names(dir.File("RO")), (std::set<std::string>{"DOORS.ANS"}));
}

TEST_F(ReplaceTest, OpenFileLinksAreWrittenStraightOrRefused) {
  // /dev/stdout names /proc/self/fd/1: a pipe there takes the bulletin as it
  // is written; a plain file there (the console sent to a log) is refused,
  // never replaced.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  {
    ReplacementSet set;
    OutputFile& out = AddReplacement(set, "/proc/self/fd/" + std::to_string(pipe_fds[1]), con);
    WriteLine(out, "to the pipe");
    CloseOutput(out);
    // The way is already known before the commit, as the text has gone straight to the pipe.
    EXPECT_EQ(set.members[0].way, Way::Direct);
    CommitReplacements(set, con);
  }
  char got[64] = {};
  // "to the pipe" is 11 bytes and CR LF makes 13. Since the read comes after the commit, the count
  // also shows that the commit didn't send the text a second time.
  EXPECT_EQ(::read(pipe_fds[0], got, sizeof got), 13);
  EXPECT_EQ(std::string(got), "to the pipe\r\n");
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);

  WriteFileBytes(dir.File("console.log"), "earlier lines\n");
  // The descriptor must stay open while the link is used, because the /proc entry exists only as
  // long as it does.
  const int log = ::open(dir.File("console.log").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(log, 0);
  const std::string link = dir.File("STDOUT");
  fs::create_symlink("/proc/self/fd/" + std::to_string(log), link);
  ReplacementSet set;
  EXPECT_EQ(FailureOf([&] { Member(set, "STDOUT", "lost"); }),
            "Cannot create " + link + ": it names a file the run has open, not a device or a pipe");
  ::close(log);
  EXPECT_EQ(ReadFileBytes(dir.File("console.log")), "earlier lines\n");
  // The refusal leaves no temporary behind, and the link is still in place.
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"console.log", "STDOUT"}));
}
#endif

}  // namespace
}  // namespace quillmar
