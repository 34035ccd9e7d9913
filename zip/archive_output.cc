/*
 * Sends an archive's bytes to one target, opened once: a duplicate of a caller's handle, a file it
 * creates, or memory. Write, SeekTo and TruncateTo keep a position and an end counted from the
 * archive's start; seeks on a caller's disk file add the handle's initial offset. Memory output
 * grows by mapping a larger page-file section and copying into it, so a caller's buffer is left
 * behind once outgrown. Failures go through Fail, which keeps only the first code.
 */
#include "zip/archive_output.h"

#include <string.h>
#include <winternl.h>

#include <utility>

namespace zip {
namespace {

typedef NTSTATUS(NTAPI* NtQueryObjectFunction)(HANDLE,
                                               OBJECT_INFORMATION_CLASS, PVOID,
                                               ULONG, PULONG);

NtQueryObjectFunction LookUpNtQueryObject() {
  // ntdll is in every process; it stays loaded.
  HMODULE ntdll = LoadLibraryW(L"ntdll.dll");
  if (!ntdll) return nullptr;
  return reinterpret_cast<NtQueryObjectFunction>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryObject")));
}

// A handle granted appending but not writing puts every write at the
// file's end, wherever its pointer stands: it cannot rewrite a header.
// False also when the handle's access cannot be learned.
bool OnlyAppends(HANDLE file) {
  // Static, so the lookup runs once, on the first call.
  static const NtQueryObjectFunction query = LookUpNtQueryObject();
  PUBLIC_OBJECT_BASIC_INFORMATION info = {};
  if (!query ||
      query(file, ObjectBasicInformation, &info, sizeof(info), nullptr) < 0) {
    return false;
  }
  // GENERIC_WRITE grants both bits, so only a handle opened with FILE_APPEND_DATA alone, as the
  // probe's "append" kind does, counts as append-only.
  return (info.GrantedAccess & FILE_APPEND_DATA) &&
         !(info.GrantedAccess & FILE_WRITE_DATA);
}

// A page-file-backed mapping of |size| bytes, mapped whole.
bool MapNewMemory(uint64_t size, base::win::ScopedHandle* mapping,
                  uint8_t** view) {
  // The mapping size is passed as a DWORD with a zero high part, so zero and anything above
  // 0xFFFFFFFF are refused.
  if (size == 0 || size > 0xFFFFFFFFu) return false;
  base::win::ScopedHandle made(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                         static_cast<DWORD>(size), nullptr));
  if (!made.IsValid()) return false;
  *view = static_cast<uint8_t*>(
      MapViewOfFile(made.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!*view) return false;
  *mapping = std::move(made);
  return true;
}

}  // namespace

ArchiveOutput::~ArchiveOutput() { Close(); }

ZipResult ArchiveOutput::OpenHandle(HANDLE handle) {
  // Refusing an open output is what lets only one Open call succeed.
  if (is_open()) return kZipNotInitialised;
  // INVALID_HANDLE_VALUE is also the current process's pseudo-handle, which
  // duplicates into a real process handle.
  if (handle == INVALID_HANDLE_VALUE) return kZipDuplicateFailed;
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(),
                       &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return kZipDuplicateFailed;
  }
  base::win::ScopedHandle owned(duplicate);
  // Only what bytes can be written to: a file, a pipe, a device.
  SetLastError(NO_ERROR);
  // FILE_TYPE_UNKNOWN also comes back for a valid handle of no known type; clearing the last error
  // first separates that case from a failed call.
  if (GetFileType(duplicate) == FILE_TYPE_UNKNOWN &&
      GetLastError() != NO_ERROR) {
    return kZipDuplicateFailed;
  }
  file_ = std::move(owned);
  // Pipes and devices stay unseekable, with an initial offset of 0.
  if (GetFileType(file_.Get()) != FILE_TYPE_DISK) return kZipOk;
  if (OnlyAppends(file_.Get())) {
    // Written as a stream, with data descriptors, from the file's end.
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file_.Get(), &size)) {
      file_.Close();
      return kZipDuplicateFailed;
    }
    // For example, a file already holding 10 bytes gives an offset of 10, and every seek then adds
    // 10.
    initial_offset_ = static_cast<uint64_t>(size.QuadPart);
    return kZipOk;
  }
  seekable_ = true;
  LARGE_INTEGER zero = {};
  LARGE_INTEGER current = {};
  // If the position cannot be read, the offset stays 0.
  if (SetFilePointerEx(file_.Get(), zero, &current, FILE_CURRENT))
    initial_offset_ = static_cast<uint64_t>(current.QuadPart);
  return kZipOk;
}

ZipResult ArchiveOutput::OpenFile(const wchar_t* name) {
  if (is_open()) return kZipNotInitialised;
  HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kZipOpenFailed;
  file_.Set(file);
  seekable_ = true;
  return kZipOk;
}

ZipResult ArchiveOutput::OpenMemory(void* buffer, uint32_t length) {
  if (is_open()) return kZipNotInitialised;
  if (length == 0) return kZipMemorySize;
  if (buffer) {
    memory_ = static_cast<uint8_t*>(buffer);
  } else if (!MapNewMemory(length, &mapping_, &memory_)) {
    return kZipNoMemory;
  }
  memory_size_ = length;
  seekable_ = true;
  return kZipOk;
}

bool ArchiveOutput::Fail(ZipResult code) {
  if (error_ == kZipOk) error_ = code;
  return false;
}

bool ArchiveOutput::Write(const void* data, uint32_t size) {
  if (memory_) return WriteToMemory(data, size);
  if (!file_.IsValid()) return Fail(kZipNotInitialised);
  DWORD written = 0;
  const BOOL ok = WriteFile(file_.Get(), data, size, &written, nullptr);
  // The position moves by the bytes actually written even on a short write, so end_ counts
  // everything placed.
  position_ += written;
  if (position_ > end_) end_ = position_;
  if (!ok || written != size) return Fail(kZipWriteFailed);
  return true;
}

bool ArchiveOutput::WriteToMemory(const void* data, uint32_t size) {
  // The test uses >=, so a write that exactly fills the memory also grows it: with 100 bytes,
  // position 90 and size 10, the memory grows to 200.
  if (position_ + size >= memory_size_ && !GrowMemory(position_ + size))
    return false;
  memcpy(memory_ + position_, data, size);
  position_ += size;
  if (position_ > end_) end_ = position_;
  return true;
}

bool ArchiveOutput::GrowMemory(uint64_t needed) {
  uint64_t new_size = memory_size_ * 2;
  if (new_size < needed) new_size = needed;
  // Doubling is capped at 0xFFFFFFFF when the need still fits: 3 GiB doubles to 6 GiB and is cut
  // to 0xFFFFFFFF. A larger need is left as is, and MapNewMemory refuses it.
  if (new_size > 0xFFFFFFFFu && needed <= 0xFFFFFFFFu) new_size = 0xFFFFFFFFu;
  base::win::ScopedHandle mapping;
  uint8_t* view = nullptr;
  if (!MapNewMemory(new_size, &mapping, &view)) return Fail(kZipNoMemory);
  // end_ bytes are copied, not position_, so data past a backward seek survives the move.
  memcpy(view, memory_, static_cast<size_t>(end_));
  // Only a mapping the output made is unmapped; a caller's buffer stays theirs.
  if (mapping_.IsValid()) UnmapViewOfFile(memory_);
  // A caller's buffer is simply no longer used.
  mapping_ = std::move(mapping);
  memory_ = view;
  memory_size_ = new_size;
  return true;
}

bool ArchiveOutput::SeekTo(uint64_t position) {
  if (!is_open()) return Fail(kZipNotInitialised);
  if (!seekable_) return Fail(kZipSeekUnseekable);
  if (memory_) {
    // position may equal memory_size_; the next write there grows the memory.
    if (position > memory_size_) return Fail(kZipMemorySize);
    position_ = position;
    return true;
  }
  LARGE_INTEGER target;
  target.QuadPart = static_cast<LONGLONG>(position + initial_offset_);
  if (!SetFilePointerEx(file_.Get(), target, nullptr, FILE_BEGIN))
    return Fail(kZipSeekUnseekable);
  position_ = position;
  return true;
}

bool ArchiveOutput::TruncateTo(uint64_t position) {
  // A position past the end is refused without setting the sticky error. For memory, only end_ is
  // lowered.
  if (!seekable_ || position > end_ || !SeekTo(position)) return false;
  if (file_.IsValid() && !SetEndOfFile(file_.Get()))
    return Fail(kZipWriteFailed);
  end_ = position;
  return true;
}

void ArchiveOutput::Close() {
  if (mapping_.IsValid()) {
    UnmapViewOfFile(memory_);
    mapping_.Close();
  }
  memory_ = nullptr;
  // The sticky error and the counters survive Close; only is_open changes.
  file_.Close();
}

}  // namespace zip
