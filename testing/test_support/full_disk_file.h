// A file that opens for writing and refuses every byte as a full disk does:
// under Wine, the host's /dev/full (each write fails with ERROR_DISK_FULL).
#ifndef TESTING_TEST_SUPPORT_FULL_DISK_FILE_H_
#define TESTING_TEST_SUPPORT_FULL_DISK_FILE_H_

const char kFullDiskFile[] = "Z:\\dev\\full";
const wchar_t kFullDiskFileWide[] = L"Z:\\dev\\full";

#endif  // TESTING_TEST_SUPPORT_FULL_DISK_FILE_H_
