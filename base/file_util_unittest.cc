/*
 * Tests the file-system free functions against a fresh folder under the temporary folder. The
 * fixture makes that folder through ScopedTempFolder and removes it in TearDown with a recursive
 * Delete. Most tests build paths below the folder with Path, write contents with WriteFile and
 * read them back with ReadFileToString, so a failing helper marks the test. The deletion-guard
 * test changes the process's working folder through ScopedWorkingFolder and restores it before the
 * test body ends, so TearDown's delete of the whole tree is not refused. One test needs a
 * full-disk file from the test support and skips where none exists.
 */
#include "base/file_util.h"

#include <windows.h>

#include <io.h>
#include <stdio.h>

#include <string>

#include "base/file_enumerator.h"
#include "gtest/gtest.h"
#include "testing/test_support/full_disk_file.h"
#include "testing/test_support/scoped_temp_folder.h"

namespace base {
namespace {

// A fresh folder under the system's temporary folder, removed afterwards.
class FileUtilTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.valid());
    // A path longer than three units cannot be a bare drive root such as "C:\". This keeps
    // TearDown's recursive delete inside the test folder.
    ASSERT_GT(folder_.path().length(), 3u);
  }
  // Deleting the whole tree is under test too, not left to the helper.
  void TearDown() override { EXPECT_TRUE(Delete(dir(), true)); }

  FilePath dir() const { return FilePath(folder_.path()); }
  FilePath Path(const wchar_t* name) const { return dir().Append(name); }

  void Write(const FilePath& path, const std::string& data) {
    // An ASSERT inside a void helper returns from the helper, not from the test. The failure still
    // marks the test.
    ASSERT_EQ(static_cast<int>(data.size()),
              WriteFile(path, data.data(), static_cast<int>(data.size())));
  }

  std::string Read(const FilePath& path) {
    std::string contents;
    // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT.
    EXPECT_TRUE(ReadFileToString(path, &contents));
    return contents;
  }

  ScopedTempFolder folder_{L"file_util_test"};
};

TEST_F(FileUtilTest, ExistenceAndInformation) {
  const FilePath file = Path(L"file.txt");
  EXPECT_FALSE(PathExists(file));
  Write(file, "12345");
  EXPECT_TRUE(PathExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_TRUE(DirectoryExists(dir()));
  EXPECT_TRUE(PathIsWritable(dir()));
  // A path that does not exist is not writable.
  EXPECT_FALSE(PathIsWritable(Path(L"missing")));

  PlatformFileInfo info;
  ASSERT_TRUE(GetFileInfo(file, &info));
  EXPECT_EQ(5, info.size);
  EXPECT_FALSE(info.is_directory);
  EXPECT_FALSE(info.last_modified.is_null());
  ASSERT_TRUE(GetFileInfo(dir(), &info));
  EXPECT_TRUE(info.is_directory);
  EXPECT_FALSE(GetFileInfo(Path(L"missing"), &info));

  int64_t size = -1;
  EXPECT_TRUE(GetFileSize(file, &size));
  EXPECT_EQ(5, size);
  EXPECT_FALSE(GetFileSize(Path(L"missing"), &size));
}

TEST_F(FileUtilTest, CurrentAndTemporaryFolders) {
  FilePath original;
  ASSERT_TRUE(GetCurrentDirectory(&original));
  ASSERT_TRUE(SetCurrentDirectory(dir()));
  FilePath current;
  ASSERT_TRUE(GetCurrentDirectory(&current));
  // Compared without case, since Windows folder names ignore case.
  EXPECT_EQ(0, FilePath::CompareIgnoreCase(dir().value(), current.value()));
  EXPECT_FALSE(current.EndsWithSeparator());
  // A relative name is resolved against the working folder just set. So "a" becomes dir()\a, even
  // though no a exists.
  EXPECT_EQ(0, FilePath::CompareIgnoreCase(
                   dir().Append(L"a").value(),
                   MakeAbsoluteFilePath(FilePath(L"a")).value()));
  EXPECT_FALSE(SetCurrentDirectory(Path(L"missing")));
  ASSERT_TRUE(SetCurrentDirectory(original));

  FilePath temp;
  ASSERT_TRUE(GetTempDir(&temp));
  EXPECT_FALSE(temp.EndsWithSeparator());
  EXPECT_TRUE(DirectoryExists(temp));
}

TEST_F(FileUtilTest, MaximumPathComponentLength) {
  const int length = GetMaximumPathComponentLength(dir());
  // This is the room left below MAX_PATH after the folder, one separator and the terminating null.
  // A 40-unit folder leaves 260 - 1 - 41 = 218 units. The expected value is the smaller of that
  // and 255, here 218.
  const int room =
      MAX_PATH - 1 - (static_cast<int>(dir().value().length()) + 1);
  EXPECT_GT(length, 0);
  EXPECT_LE(length, room);
  EXPECT_EQ(room < 255 ? room : 255, length);
}

TEST_F(FileUtilTest, CreateDirectory) {
  const FilePath nested = Path(L"a\\b\\c");
  PlatformFileError error = PLATFORM_FILE_OK;
  EXPECT_TRUE(CreateDirectoryAndGetError(nested, &error));
  EXPECT_TRUE(DirectoryExists(nested));
  EXPECT_TRUE(CreateDirectory(nested));  // already there

  const FilePath file = Path(L"file");
  Write(file, "x");
  // A file in the way is reported as not-a-directory, both where the folder itself should go and
  // where one of its parents should be.
  EXPECT_FALSE(CreateDirectoryAndGetError(file, &error));
  EXPECT_EQ(PLATFORM_FILE_ERROR_NOT_A_DIRECTORY, error);
  error = PLATFORM_FILE_OK;
  EXPECT_FALSE(CreateDirectoryAndGetError(file.Append(L"below"), &error));
  EXPECT_EQ(PLATFORM_FILE_ERROR_NOT_A_DIRECTORY, error);
}

TEST_F(FileUtilTest, DeleteFilesAndFolders) {
  const FilePath folder = Path(L"folder");
  ASSERT_TRUE(CreateDirectory(folder.Append(L"inner")));
  Write(folder.Append(L"inner\\file.txt"), "x");
  // Without recursive, a non-empty folder is refused and its contents stay.
  EXPECT_FALSE(Delete(folder, false));
  EXPECT_TRUE(PathExists(folder.Append(L"inner\\file.txt")));
  // Wildcards are refused even with recursive set, and nothing below the folder is touched.
  EXPECT_FALSE(Delete(folder.Append(L"*"), true));
  EXPECT_FALSE(Delete(folder.Append(L"inner\\fil?.txt"), false));
  EXPECT_TRUE(PathExists(folder.Append(L"inner\\file.txt")));
  EXPECT_TRUE(Delete(folder.Append(L"missing.txt"), false));
  EXPECT_TRUE(Delete(folder, true));
  EXPECT_FALSE(PathExists(folder));

  // Only scheduled: the file stays until the next start of the system.
  const FilePath later = Path(L"later.txt");
  Write(later, "x");
  EXPECT_TRUE(DeleteAfterReboot(later));
  EXPECT_TRUE(PathExists(later));

  // 260 units or more: refused before any system call.
  std::wstring long_name(MAX_PATH, L'x');
  EXPECT_FALSE(Delete(FilePath(long_name), true));
  EXPECT_FALSE(DeleteAfterReboot(FilePath(long_name)));
}

// A letter no drive uses: a root named through it is no real drive.
wchar_t UnusedDriveLetter() {
  // GetLogicalDrives gives one bit per letter, with bit 0 for A, so Q is bit 16. The search runs
  // from Q down to D. It also asks GetDriveTypeW, so a letter the mask misses but which still
  // names a root is skipped. Returns 0 when every letter from D to Q is taken.
  const DWORD used = GetLogicalDrives();
  for (wchar_t letter = L'Q'; letter >= L'D'; --letter) {
    const wchar_t root[] = {letter, L':', L'\\', 0};
    if (!(used & (1u << (letter - L'A'))) &&
        GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) {
      return letter;
    }
  }
  return 0;
}

// Puts the working folder back however the test ends.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const FilePath& folder) {
    // ok_ is true only when the old folder was read and the new one set. The destructor restores
    // original_ in either case.
    ok_ = GetCurrentDirectory(&original_) && SetCurrentDirectory(folder);
  }
  ~ScopedWorkingFolder() { SetCurrentDirectory(original_); }
  bool ok() const { return ok_; }

 private:
  FilePath original_;
  bool ok_;
};

// Nothing that names a whole drive, a share, the working folder or a folder
// above it is deleted. The drive and the share named here do not exist and
// the working folder is a throw-away one, so a guard that let a case through
// fails the test without harm.
TEST_F(FileUtilTest, DeleteRefusesRootsAndTheWorkingFolder) {
  const wchar_t letter = UnusedDriveLetter();
  ASSERT_NE(0, letter);
  const std::wstring drive = std::wstring(1, letter) + L":";
  const std::wstring share = L"\\\\qv-no-such-host\\share";
  const FilePath work = Path(L"a").Append(L"b");
  ASSERT_TRUE(CreateDirectory(work.Append(L"sub")));
  Write(work.Append(L"keep.txt"), "x");
  Write(Path(L"keep.txt"), "x");
  // A drive letter and colon with no backslash names that drive's current folder. On the working
  // drive that is the working folder itself.
  const std::wstring work_drive = work.value().substr(0, 2);  // "C:"
  // The 8.3 alias of the test's folder, two levels above the working one.
  wchar_t short_path[MAX_PATH] = {};
  const DWORD short_length =
      GetShortPathNameW(dir().value().c_str(), short_path, MAX_PATH);
  ASSERT_TRUE(short_length > 0 && short_length < MAX_PATH);
  // The short form of the test folder's last name. It must differ from the long name, or the alias
  // cases would only repeat the long-name ones.
  const std::wstring alias = FilePath(short_path).BaseName().value();
  ASSERT_NE(dir().BaseName().value(), alias);
  // The working folder is now dir()\a\b. It is restored when this object goes at the end of the
  // body, before TearDown deletes the tree.
  ScopedWorkingFolder in_work(work);
  ASSERT_TRUE(in_work.ok());

  // From dir()\a\b, each entry resolves to the working folder, a folder above it, or a root. For
  // example, "sub\.." and "..\b" both come back to b. Three ".." steps from b reach the test
  // folder's parent, so the alias there names the test folder itself.
  const std::wstring refused[] = {
      // The working folder and the folders above it.
      L"", L".", L".\\", L"./", L"..", L"..\\..", L"sub\\..", L"..\\b",
      work_drive, work_drive + L".",
      // The same folders through a short name.
      L"..\\..\\..\\" + alias, L"..\\..\\..\\" + alias + L"\\a",
      // A drive's root.
      drive, drive + L".", drive + L"\\", drive + L"/", drive + L"\\\\",
      drive + L"\\.", drive + L"\\x\\..", L"\\\\?\\" + drive + L"\\",
      L"\\\\.\\" + drive,
      // A share's root.
      share, share + L"\\", L"//qv-no-such-host/share", share + L"\\x\\..",
      L"\\\\?\\UNC\\qv-no-such-host\\share\\",
  };
  // Refused before the file system is asked: the last error stays as it
  // was (a missing drive or share would fail anyway, but with an error of
  // its own).
  const DWORD kUntouched = 0xE0001234;
  for (const std::wstring& path : refused) {
    for (bool recursive : {false, true}) {
      // Set again before every call, so each case is checked on its own and an earlier case's
      // value cannot stand in for it.
      SetLastError(kUntouched);
      EXPECT_FALSE(Delete(FilePath(path), recursive))
          << "\"" << path << "\" " << recursive;
      EXPECT_EQ(kUntouched, GetLastError())
          << "\"" << path << "\" " << recursive;
    }
  }
  {
    // Entered by its short name, the working folder is still below the
    // long name of the folder above it.
    ScopedWorkingFolder in_alias(FilePath(short_path).Append(L"a\\b"));
    ASSERT_TRUE(in_alias.ok());
    // Three levels up from the alias's a\b is the test folder's parent. The long name there is the
    // same folder that holds the working folder, only spelled differently from how it was entered.
    EXPECT_FALSE(Delete(FilePath(L"..\\..\\..\\" + dir().BaseName().value()),
                        true));
  }
  // in_alias's destructor has put the working folder back to b. Both kept files show that no
  // refused case deleted anything.
  EXPECT_TRUE(PathExists(work.Append(L"keep.txt")));
  EXPECT_TRUE(PathExists(Path(L"keep.txt")));

  // Relative names of what lies below the working folder still go.
  Write(work.Append(L"doomed.txt"), "x");
  // Resolved against b, these stay strictly below the working folder, so the guard lets them
  // through.
  EXPECT_TRUE(Delete(FilePath(L"doomed.txt"), false));
  EXPECT_TRUE(Delete(FilePath(L"..\\b\\sub"), true));
  EXPECT_FALSE(PathExists(work.Append(L"doomed.txt")));
  EXPECT_FALSE(PathExists(work.Append(L"sub")));
}

TEST_F(FileUtilTest, CopyAndMoveFiles) {
  const FilePath from = Path(L"from.txt");
  const FilePath to = Path(L"to.txt");
  Write(from, "first");
  Write(to, "old");
  EXPECT_TRUE(CopyFile(from, to));  // overwrites
  EXPECT_EQ("first", Read(to));
  // The ".." component is refused before any copy, even though the path would resolve inside the
  // test folder. Nothing appears at b.txt.
  EXPECT_FALSE(CopyFile(from, Path(L"a\\..\\b.txt")));
  EXPECT_FALSE(PathExists(Path(L"b.txt")));

  const FilePath moved = Path(L"moved.txt");
  EXPECT_TRUE(Move(from, moved));
  EXPECT_FALSE(PathExists(from));
  EXPECT_EQ("first", Read(moved));
  EXPECT_TRUE(Move(moved, to));  // replaces
  EXPECT_EQ("first", Read(to));
  // Move refuses a ".." source too, so to.txt stays.
  EXPECT_FALSE(Move(Path(L"x\\..\\to.txt"), from));
  EXPECT_TRUE(PathExists(to));
}

TEST_F(FileUtilTest, ReplaceFile) {
  const FilePath from = Path(L"from.txt");
  const FilePath to = Path(L"to.txt");
  Write(from, "new");
  // A missing target is no obstacle, and afterwards the source is gone.
  EXPECT_TRUE(ReplaceFile(from, to, nullptr));  // target missing
  EXPECT_EQ("new", Read(to));
  Write(from, "newer");
  EXPECT_TRUE(ReplaceFile(from, to, nullptr));
  EXPECT_EQ("newer", Read(to));
  EXPECT_FALSE(PathExists(from));
  PlatformFileError error = PLATFORM_FILE_OK;
  // On failure the error is filled in and the target keeps its contents.
  EXPECT_FALSE(ReplaceFile(Path(L"missing"), to, &error));
  EXPECT_EQ(PLATFORM_FILE_ERROR_NOT_FOUND, error);
  EXPECT_EQ("newer", Read(to));
}

TEST_F(FileUtilTest, FolderMoveKeepsTheSourceUnlessTheCopySucceeded) {
  const FilePath source = Path(L"source");
  ASSERT_TRUE(CreateDirectory(source.Append(L"sub")));
  Write(source.Append(L"sub\\data.txt"), "precious");

  // A file stands where the folder should go: the copy fails, and the
  // source must survive.
  const FilePath blocker = Path(L"blocker");
  Write(blocker, "in the way");
  // The target is an existing file, so the copy fails. The source is kept because deletion follows
  // only a successful copy.
  EXPECT_FALSE(CopyAndDeleteDirectory(source, blocker));
  EXPECT_EQ("precious", Read(source.Append(L"sub\\data.txt")));
  EXPECT_EQ("in the way", Read(blocker));

  // The move cannot replace a folder, and the copy would land on a file
  // of the source's name inside it.
  const FilePath occupied = Path(L"occupied");
  ASSERT_TRUE(CreateDirectory(occupied));
  Write(occupied.Append(L"source"), "a file");
  EXPECT_FALSE(MoveUnsafe(source, occupied));
  EXPECT_EQ("precious", Read(source.Append(L"sub\\data.txt")));
  EXPECT_EQ("a file", Read(occupied.Append(L"source")));

  // Into an existing folder: the copy goes inside it.
  const FilePath holder = Path(L"holder");
  ASSERT_TRUE(CreateDirectory(holder));
  Write(holder.Append(L"other.txt"), "other");
  EXPECT_TRUE(CopyAndDeleteDirectory(source, holder));
  EXPECT_FALSE(PathExists(source));
  EXPECT_EQ("precious", Read(holder.Append(L"source\\sub\\data.txt")));
  // Puts the tree back in its first place for the steps that follow.
  ASSERT_TRUE(MoveUnsafe(holder.Append(L"source"), source));

  const FilePath copied = Path(L"copied");
  EXPECT_TRUE(CopyAndDeleteDirectory(source, copied));
  EXPECT_FALSE(PathExists(source));
  EXPECT_EQ("precious", Read(copied.Append(L"sub\\data.txt")));

  const FilePath moved = Path(L"moved");
  EXPECT_TRUE(MoveUnsafe(copied, moved));
  EXPECT_FALSE(PathExists(copied));
  EXPECT_EQ("precious", Read(moved.Append(L"sub\\data.txt")));
}

TEST_F(FileUtilTest, CopyDirectory) {
  const FilePath source = Path(L"source");
  ASSERT_TRUE(CreateDirectory(source.Append(L"sub")));
  Write(source.Append(L"top.txt"), "top");
  Write(source.Append(L"sub\\below.txt"), "below");

  const FilePath flat = Path(L"flat");
  // Without recursive, only the top-level files are copied, not sub's contents.
  EXPECT_TRUE(CopyDirectory(source, flat, false));
  EXPECT_EQ("top", Read(flat.Append(L"top.txt")));
  EXPECT_FALSE(PathExists(flat.Append(L"sub\\below.txt")));

  const FilePath deep = Path(L"deep");
  EXPECT_TRUE(CopyDirectory(source, deep, true));
  EXPECT_EQ("below", Read(deep.Append(L"sub\\below.txt")));
  // Copying leaves the source in place.
  EXPECT_TRUE(PathExists(source.Append(L"sub\\below.txt")));
}

TEST_F(FileUtilTest, ReadFileToString) {
  const FilePath empty = Path(L"empty");
  Write(empty, "");
  std::string contents = "kept";
  EXPECT_TRUE(ReadFileToString(empty, &contents));
  // An empty file reads successfully and leaves the buffer as it was, because reads append.
  EXPECT_EQ("kept", contents);

  const FilePath file = Path(L"file");
  Write(file, "abc");
  EXPECT_TRUE(ReadFileToString(file, &contents));
  EXPECT_EQ("keptabc", contents);  // appended, not replaced
  // A null target is accepted, and the call still succeeds for a readable file.
  EXPECT_TRUE(ReadFileToString(file, nullptr));
  EXPECT_FALSE(ReadFileToString(Path(L"missing"), &contents));
  // The ".." path is refused, and neither failure changes the buffer.
  EXPECT_FALSE(ReadFileToString(Path(L"x\\..\\file"), &contents));
  EXPECT_EQ("keptabc", contents);
}

TEST_F(FileUtilTest, WholeFileReadsAndWrites) {
  const FilePath file = Path(L"file");
  EXPECT_EQ(-1, AppendToFile(file, "x", 1));  // must exist
  EXPECT_FALSE(PathExists(file));
  EXPECT_EQ(3, WriteFile(file, "abc", 3));
  EXPECT_EQ(2, AppendToFile(file, "de", 2));
  char buffer[8] = {};
  EXPECT_EQ(5, ReadFile(file, buffer, 5));
  EXPECT_EQ("abcde", std::string(buffer, 5));
  // A read must deliver all of size bytes. The file has five, so asking for six fails instead of
  // returning 5.
  EXPECT_EQ(-1, ReadFile(file, buffer, 6));  // fewer bytes than asked
  EXPECT_EQ(-1, ReadFile(Path(L"missing"), buffer, 1));

  // Negative sizes are refused without touching the file.
  EXPECT_EQ(-1, WriteFile(file, "abc", -1));
  EXPECT_EQ(-1, AppendToFile(file, "abc", -1));
  EXPECT_EQ(-1, ReadFile(file, buffer, -1));
  EXPECT_EQ("abcde", Read(file));
  EXPECT_EQ(-1, WriteFile(Path(L"new"), "abc", -5));
  EXPECT_FALSE(PathExists(Path(L"new")));

  EXPECT_EQ(0, WriteFile(file, "", 0));  // truncates
  int64_t size = -1;
  EXPECT_TRUE(GetFileSize(file, &size));
  EXPECT_EQ(0, size);
}

TEST_F(FileUtilTest, StreamsAndTruncation) {
  // For a null stream, closing counts as success and truncating as failure.
  EXPECT_TRUE(CloseFile(nullptr));
  EXPECT_FALSE(TruncateFile(nullptr));
  const FilePath file = Path(L"file");
  FILE* stream = OpenFile(file, "wb+");
  ASSERT_TRUE(stream);
  // Shared: another open of the same file succeeds meanwhile.
  FILE* second = OpenFile(file, "rb");
  EXPECT_TRUE(second);
  EXPECT_TRUE(CloseFile(second));
  // Ten bytes are written and the position moves to 4. fseek flushes the buffered bytes first, so
  // truncation at the position leaves "0123".
  fputs("0123456789", stream);
  fseek(stream, 4, SEEK_SET);
  EXPECT_TRUE(TruncateFile(stream));
  EXPECT_TRUE(CloseFile(stream));
  EXPECT_EQ("0123", Read(file));
  EXPECT_EQ(nullptr, OpenFile(Path(L"missing\\x"), "rb"));
}

// Bytes that wait in the stream's buffer reach the disk only at the close:
// when the disk refuses them there, the close is no success.
TEST_F(FileUtilTest, ACloseWhoseLastBytesFindNoRoomFails) {
  FILE* stream = OpenFile(FilePath(kFullDiskFileWide), "wb");
  // Skipped rather than failed where the test support offers no such file.
  if (!stream) GTEST_SKIP() << "no full-disk file here";
  // fwrite succeeds because the ten bytes only fill the stream's buffer.
  EXPECT_EQ(10u, fwrite("0123456789", 1, 10, stream));
  EXPECT_FALSE(CloseFile(stream));
}

TEST_F(FileUtilTest, TruncationBeyondTwoGibibytes) {
  const FilePath file = Path(L"large");
  // kLength is 3 GiB (3221225472 bytes) and kCut is 2.5 GiB (2684354560). kCut is above 2^31 =
  // 2147483648, so a signed 32-bit offset could not hold it.
  const int64_t kLength = 3LL << 30;
  const int64_t kCut = (5LL << 30) / 2;
  {
    // SetFilePointerEx and SetEndOfFile set the size directly, so no 3 GiB of data is written
    // through a stream.
    HANDLE handle = ::CreateFileW(file.value().c_str(), GENERIC_WRITE, 0,
                                  nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    LARGE_INTEGER end;
    end.QuadPart = kLength;
    EXPECT_TRUE(::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN));
    EXPECT_TRUE(::SetEndOfFile(handle));
    ::CloseHandle(handle);
  }
  FILE* stream = OpenFile(file, "rb+");
  ASSERT_TRUE(stream);
  // _fseeki64 takes a 64-bit offset. Plain fseek takes a long, which is 32 bits on Windows.
  ASSERT_EQ(0, _fseeki64(stream, kCut, SEEK_SET));
  EXPECT_TRUE(TruncateFile(stream));
  EXPECT_TRUE(CloseFile(stream));
  int64_t size = -1;
  EXPECT_TRUE(GetFileSize(file, &size));
  EXPECT_EQ(kCut, size);
}

TEST_F(FileUtilTest, ContentsEqual) {
  struct Case {
    const char* a;
    const char* b;
    bool binary_equal;
    bool text_equal;
  };
  const std::string block(5000, 'q');
  // Line ends matter only to the text comparison. There "\r\n" and "\n" match, but a missing final
  // newline or an extra blank line still differ.
  const Case cases[] = {
      {"", "", true, true},
      {"abc", "abc", true, true},
      {"abc", "abd", false, false},
      {"abc", "abcd", false, false},
      {"a\r\nb\r\n", "a\nb\n", false, true},
      {"a\nb", "a\nb\n", false, false},
      {"a\n\nb", "a\nb", false, false},
  };
  for (const Case& c : cases) {
    Write(Path(L"a"), c.a);
    Write(Path(L"b"), c.b);
    EXPECT_EQ(c.binary_equal, ContentsEqual(Path(L"a"), Path(L"b"))) << c.a;
    EXPECT_EQ(c.text_equal, TextContentsEqual(Path(L"a"), Path(L"b"))) << c.a;
  }
  // Longer than one 2056-byte block, differing only at the very end.
  Write(Path(L"a"), block + "x");
  Write(Path(L"b"), block + "y");
  EXPECT_FALSE(ContentsEqual(Path(L"a"), Path(L"b")));
  Write(Path(L"b"), block + "x");
  EXPECT_TRUE(ContentsEqual(Path(L"a"), Path(L"b")));
  // A missing file on either side gives false.
  EXPECT_FALSE(ContentsEqual(Path(L"a"), Path(L"missing")));
  EXPECT_FALSE(TextContentsEqual(Path(L"missing"), Path(L"a")));
}

TEST_F(FileUtilTest, TouchFile) {
  const FilePath file = Path(L"file");
  Write(file, "x");
  const Time stamp = Time::FromUTCExploded({2020, 2, 6, 29, 12, 0, 0, 0});
  ASSERT_TRUE(SetLastModifiedTime(file, stamp));
  PlatformFileInfo info;
  ASSERT_TRUE(GetFileInfo(file, &info));
  EXPECT_EQ(stamp, info.last_modified);
  // SetLastModifiedTime sets the access time to the same stamp.
  EXPECT_EQ(stamp, info.last_accessed);

  const Time earlier = stamp - TimeDelta::FromDays(10);
  ASSERT_TRUE(TouchFile(dir(), earlier, earlier));  // a folder too
  ASSERT_TRUE(GetFileInfo(dir(), &info));
  EXPECT_EQ(earlier, info.last_modified);
  EXPECT_FALSE(TouchFile(Path(L"missing"), stamp, stamp));
}

TEST_F(FileUtilTest, FolderFigures) {
  EXPECT_TRUE(IsDirectoryEmpty(dir()));
  ASSERT_TRUE(CreateDirectory(Path(L"sub")));
  EXPECT_FALSE(IsDirectoryEmpty(dir()));
  Write(Path(L"one"), std::string(100, 'a'));
  Write(Path(L"sub\\two"), std::string(23, 'b'));
  // 100 + 23 bytes. The size counts files in subfolders too, and the folders themselves add
  // nothing.
  EXPECT_EQ(123, ComputeDirectorySize(dir()));
}

TEST_F(FileUtilTest, TemporaryNames) {
  FilePath temp_file;
  ASSERT_TRUE(CreateTemporaryFileInDir(dir(), &temp_file));
  EXPECT_TRUE(PathExists(temp_file));
  EXPECT_EQ(0, FilePath::CompareIgnoreCase(dir().value(),
                                           temp_file.DirName().value()));

  FilePath opened_path;
  FILE* opened = CreateAndOpenTemporaryFileInDir(dir(), &opened_path);
  ASSERT_TRUE(opened);
  fputs("data", opened);
  EXPECT_TRUE(CloseFile(opened));
  EXPECT_EQ("data", Read(opened_path));
  EXPECT_FALSE(CreateTemporaryFileInDir(Path(L"missing"), &temp_file));

  FilePath global_temp;
  ASSERT_TRUE(CreateTemporaryFile(&global_temp));
  EXPECT_TRUE(Delete(global_temp, false));
  opened = CreateAndOpenTemporaryFile(&global_temp);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(CloseFile(opened));
  EXPECT_TRUE(Delete(global_temp, false));

  // A temporary folder where no file can be made: the failure must not
  // leave the caller holding the temporary folder's own path, which a
  // clean-up would then delete.
  wchar_t saved_tmp[MAX_PATH] = {};
  wchar_t saved_temp[MAX_PATH] = {};
  ::GetEnvironmentVariableW(L"TMP", saved_tmp, MAX_PATH);
  ::GetEnvironmentVariableW(L"TEMP", saved_temp, MAX_PATH);
  const FilePath unusable = Path(L"missing_temp");
  ::SetEnvironmentVariableW(L"TMP", unusable.value().c_str());
  ::SetEnvironmentVariableW(L"TEMP", unusable.value().c_str());
  FilePath untouched(L"untouched");
  // TMP and TEMP point at a folder that does not exist, so no temporary file can be made. The
  // variables are restored right after, before any check can end the test.
  const bool made = CreateTemporaryFile(&untouched);
  ::SetEnvironmentVariableW(L"TMP", saved_tmp[0] ? saved_tmp : nullptr);
  ::SetEnvironmentVariableW(L"TEMP", saved_temp[0] ? saved_temp : nullptr);
  EXPECT_FALSE(made);
  EXPECT_EQ(L"untouched", untouched.value());

  FilePath new_dir;
  ASSERT_TRUE(CreateTemporaryDirInDir(dir(), L"pre_", &new_dir));
  EXPECT_TRUE(DirectoryExists(new_dir));
  // The name must be the prefix, the process id, an underscore, then a number. For prefix "pre_"
  // and process 4242 that is "pre_4242_" followed by a number from 0 to 32767.
  const std::wstring expected_start =
      L"pre_" + std::to_wstring(::GetCurrentProcessId()) + L"_";
  const std::wstring name = new_dir.BaseName().value();
  ASSERT_EQ(0u, name.find(expected_start));
  const int number = std::stoi(name.substr(expected_start.length()));
  EXPECT_GE(number, 0);
  EXPECT_LE(number, 32767);
  EXPECT_FALSE(CreateTemporaryDirInDir(Path(L"missing"), L"pre_", &new_dir));
}

TEST_F(FileUtilTest, GetUniquePathNumber) {
  const FilePath path = Path(L"a.txt");
  EXPECT_EQ(0, GetUniquePathNumber(path, L""));
  Write(Path(L"a.txt.tmp"), "");
  // With a suffix, the checked name is a.txt.tmp. It exists, so the first free numbered name, "a
  // (1).txt.tmp", gives 1.
  EXPECT_EQ(1, GetUniquePathNumber(path, L".tmp"));
  Write(path, "");
  EXPECT_EQ(1, GetUniquePathNumber(path, L""));
  Write(Path(L"a (1).txt"), "");
  EXPECT_EQ(2, GetUniquePathNumber(path, L""));
  for (int n = 2; n <= 500; ++n)
    Write(Path((L"a (" + std::to_wstring(n) + L").txt").c_str()), "");
  // With a.txt and a (1) to a (500) all present, no number up to 500 is free.
  EXPECT_EQ(-1, GetUniquePathNumber(path, L""));
}

TEST_F(FileUtilTest, NativePaths) {
  const FilePath empty = Path(L"empty");
  Write(empty, "");
  FilePath native;
  EXPECT_FALSE(NormalizeToNativeFilePath(empty, &native));  // cannot map
  EXPECT_FALSE(NormalizeToNativeFilePath(Path(L"missing"), &native));
  const FilePath file = Path(L"file.txt");
  Write(file, "x");
  ASSERT_TRUE(NormalizeToNativeFilePath(file, &native));
  // Only the last name is compared, since the part before it is a device path that depends on the
  // machine.
  EXPECT_EQ(0, FilePath::CompareIgnoreCase(L"file.txt",
                                           native.BaseName().value()));
}

TEST(DevicePathTest, TranslatesThroughTheDriveTable) {
  // HarddiskVolume1 is a prefix of HarddiskVolume10. A match must therefore end at a separator or
  // at the path's end, or the second case would map to C: and the fifth would match at all.
  const DriveDeviceTable drives = {
      {L"C:", L"\\Device\\HarddiskVolume1"},
      {L"D:", L"\\Device\\HarddiskVolume10"},
      {L"E:", L"\\Device\\CdRom0"},
  };
  // A lowercase device name finds no drive, so the comparison is case-sensitive. A path that is
  // only a device name maps to the bare drive, "E:".
  const struct {
    const wchar_t* device;
    const wchar_t* expected;  // null: no drive matches
  } cases[] = {
      {L"\\Device\\HarddiskVolume1\\dumps\\a.dmp", L"C:\\dumps\\a.dmp"},
      {L"\\Device\\HarddiskVolume10\\x", L"D:\\x"},
      {L"\\Device\\CdRom0", L"E:"},
      {L"\\Device\\HarddiskVolume2\\x", nullptr},
      {L"\\Device\\HarddiskVolume1x\\y", nullptr},
      {L"\\Device\\harddiskvolume1\\x", nullptr},
  };
  for (const auto& c : cases) {
    // Preset so that a miss can be seen to leave the output alone.
    FilePath result(L"untouched");
    const bool found = DevicePathToDriveLetterPathWithTable(
        FilePath(c.device), drives, &result);
    EXPECT_EQ(c.expected != nullptr, found) << c.device;
    EXPECT_EQ(c.expected ? c.expected : L"untouched", result.value())
        << c.device;
  }
}

}  // namespace
}  // namespace base
