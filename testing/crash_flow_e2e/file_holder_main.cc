// Holds a file the way the client application holds its BI log: open for
// reading and writing, shared with nobody, created when missing. With
// --read-shared it holds an existing file as a reader that lets others read
// it too, and nothing else: no writing, renaming or deleting. Prints "held"
// (or "not held <error>") and keeps the file until a line or the end comes
// on standard input.
//
//   file_holder.exe [--read-shared] <path>

#include <windows.h>

#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
  const bool read_shared =
      argc == 3 && wcscmp(argv[1], L"--read-shared") == 0;
  if (argc != 2 && !read_shared) {
    fprintf(stderr, "usage: file_holder.exe [--read-shared] <path>\n");
    return 2;
  }
  HANDLE file =
      read_shared
          ? CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
          : CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    printf("not held %lu\n", GetLastError());
    return 1;
  }
  printf("held\n");
  fflush(stdout);
  char line[16];
  fgets(line, sizeof(line), stdin);
  CloseHandle(file);
  return 0;
}
