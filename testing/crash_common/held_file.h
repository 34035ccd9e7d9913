// A file opened the way another program may hold it (say, for reading
// only, sharing it for reading only), for as long as the object lives.

#ifndef TESTING_CRASH_COMMON_HELD_FILE_H_
#define TESTING_CRASH_COMMON_HELD_FILE_H_

#include <windows.h>

#include <string>

#include "base/win/scoped_handle.h"

class HeldFile {
 public:
  // Opens an existing |path|; held() tells whether it worked.
  HeldFile(const std::wstring& path, DWORD access, DWORD share)
      : handle_(CreateFileW(path.c_str(), access, share, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

  bool held() const { return handle_.IsValid(); }

 private:
  base::win::ScopedHandle handle_;
};

#endif  // TESTING_CRASH_COMMON_HELD_FILE_H_
