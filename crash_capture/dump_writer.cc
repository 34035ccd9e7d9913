/*
 * Names, creates and fills the dump files of one process. GetDumpPath makes one GUID per writer,
 * so CreateDumpFile and CreateFullDumpFile give the normal file and its "-full" twin the same name
 * stem. WriteMinidump loads the debug-help library's dump call and gathers three kinds of streams:
 * the writer's own, the caller's and any handle trace. It writes the full-memory dump first and
 * the normal dump second, each through Write, which holds one process-wide lock around the call.
 * Failure paths and the destructor go through DiscardUnwrittenFiles, which closes both handles and
 * deletes each created file whose dump was not written.
 */
#include "crash_capture/dump_writer.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "base/logging.h"
#include "crash_capture/crash_pipe_protocol.h"
#include "crash_capture/handle_trace.h"
#include "crash_capture/scoped_library.h"

namespace crash_capture {

namespace {

// Both names end in these. CreateFullDumpFile replaces the last four characters, the length of
// kDumpExtension without its null, with kFullDumpSuffix.
const wchar_t kDumpExtension[] = L".dmp";
const wchar_t kFullDumpSuffix[] = L"-full.dmp";

// The dump-information stream: which thread ids below are meaningful.
struct DumpInfoRecord {
  // A bit set of kDumpThreadIdValid and kRequestingThreadIdValid: 3 when both ids are filled in, 0
  // when neither is.
  uint32_t validity;
  uint32_t dump_thread_id;
  uint32_t requesting_thread_id;
};
// The record is copied into the dump by its size, so the three fields must pack into 12 bytes with
// no padding. The tests compare the body byte for byte with three uint32_t values.
static_assert(sizeof(DumpInfoRecord) == 12, "stream layout");
constexpr uint32_t kDumpThreadIdValid = 1;
constexpr uint32_t kRequestingThreadIdValid = 2;

// The debug-help library is single-threaded, and the dumps of two clients
// are written on two pool threads: concurrent calls may corrupt its memory.
// One dump call at a time, process-wide.
std::mutex g_dump_call_lock;

// When set, GetWriteDump returns this instead of the library's entry point, though the library is
// still loaded first.
MiniDumpWriteDumpFunction g_dump_function_for_testing = nullptr;

}  // namespace

void SetMiniDumpWriteDumpForTesting(MiniDumpWriteDumpFunction function) {
  g_dump_function_for_testing = function;
}

std::wstring GuidToDumpName(const GUID& guid) {
  // 36 characters and a terminating null fit in 40. Data1 0x0A1B2C3D, Data2 0x4E5F, Data3 0x6071
  // and Data4 82 93 A4 B5 C6 D7 E8 F9 give 0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9.
  wchar_t text[40];
  swprintf(text, sizeof(text) / sizeof(text[0]),
           L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
           static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3,
           guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
           guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

DumpWriter::DumpWriter(const std::wstring& dump_folder, HANDLE process_handle,
                       DWORD process_id, DWORD thread_id,
                       DWORD requesting_thread_id, uint64_t exception_pointers,
                       uint64_t assertion_info, DWORD dump_type,
                       bool pointers_are_client_addresses)
    : process_handle_(process_handle),
      process_id_(process_id),
      thread_id_(thread_id),
      requesting_thread_id_(requesting_thread_id),
      exception_pointers_(exception_pointers),
      assertion_info_(assertion_info),
      dump_type_(dump_type),
      pointers_are_client_addresses_(pointers_are_client_addresses),
      dump_folder_(dump_folder) {}

// Also runs after a failed WriteMinidump. DiscardUnwrittenFiles cleared both paths then, so this
// second pass deletes nothing.
DumpWriter::~DumpWriter() { DiscardUnwrittenFiles(); }

bool DumpWriter::WantsFullMemory() const {
  return (dump_type_ & MiniDumpWithFullMemory) != 0;
}

DumpWriter::UuidCreateFunction DumpWriter::GetCreateUuid() {
  base::AutoLock lock(module_lock_);
  // Checked and set under module_lock_, so two callers cannot both load the library. A failed load
  // leaves rpcrt4_module_ null, and the next call tries again.
  if (!rpcrt4_module_) {
    auto module = std::make_unique<ScopedLibrary>(L"rpcrt4.dll");
    if (!module->get()) return nullptr;
    rpcrt4_module_ = std::move(module);
  }
  // A failed lookup leaves create_uuid_ null, so the next call repeats the lookup while the module
  // stays loaded.
  if (!create_uuid_)
    create_uuid_ = rpcrt4_module_->GetFunction<UuidCreateFunction>("UuidCreate");
  return create_uuid_;
}

MiniDumpWriteDumpFunction DumpWriter::GetWriteDump() {
  ScopedLibrary* dbghelp = nullptr;
  {
    base::AutoLock lock(module_lock_);
    if (!dbghelp_module_) {
      auto module = std::make_unique<ScopedLibrary>(L"dbghelp.dll");
      if (!module->get()) return nullptr;
      dbghelp_module_ = std::move(module);
    }
    // The raw pointer stays usable after module_lock_ is released. dbghelp_module_ is set only
    // once and kept until the writer is destroyed.
    dbghelp = dbghelp_module_.get();
  }
  base::AutoLock lock(entry_lock_);
  if (!write_dump_) {
    write_dump_ =
        dbghelp->GetFunction<MiniDumpWriteDumpFunction>("MiniDumpWriteDump");
  }
  // The replacement wins even when the lookup failed. It is reached only after dbghelp.dll has
  // loaded, so a missing library still makes this return null.
  return g_dump_function_for_testing ? g_dump_function_for_testing
                                     : write_dump_;
}

bool DumpWriter::GetDumpPath(std::wstring* path) {
  // Without a folder the name would land at the root of the current drive.
  if (dump_folder_.empty()) {
    LOG(ERROR) << "No dump folder: no dump is written";
    return false;
  }
  // One GUID per writer. Whichever of CreateDumpFile and CreateFullDumpFile runs first generates
  // it, and the other reuses it, so both names share the stem.
  if (!uuid_generated_) {
    UuidCreateFunction create_uuid = GetCreateUuid();
    if (!create_uuid) return false;
    // Zeroed first, so a failing call still names the file predictably.
    uuid_ = GUID{};
    create_uuid(&uuid_);
    uuid_generated_ = true;
  }
  *path = dump_folder_ + L"\\" + GuidToDumpName(uuid_) + kDumpExtension;
  return true;
}

bool DumpWriter::CreateFileAt(const std::wstring& path,
                              base::win::ScopedHandle* file) {
  // CREATE_NEW fails on an existing file rather than overwriting it. Share mode 0 keeps other
  // openers out while the handle is held, so the discard paths must close the handle before
  // deleting.
  file->Set(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file->IsValid()) {
    const DWORD last_error = GetLastError();
    LOG(ERROR) << "Cannot create dump file, error " << last_error;
    return false;
  }
  return true;
}

bool DumpWriter::CreateDumpFile(std::wstring* path) {
  // A second call returns false and leaves *path untouched.
  if (dump_file_.IsValid()) return false;
  std::wstring dump_path;
  if (!GetDumpPath(&dump_path) || !CreateFileAt(dump_path, &dump_file_))
    return false;
  dump_file_path_ = dump_path;
  *path = dump_path;
  return true;
}

bool DumpWriter::CreateFullDumpFile(std::wstring* path) {
  // Returns false without touching the disk when the type lacks MiniDumpWithFullMemory or the file
  // already exists.
  if (!WantsFullMemory() || full_dump_file_.IsValid()) return false;
  std::wstring full_path;
  if (!GetDumpPath(&full_path)) return false;
  // C:\d\<guid>.dmp becomes C:\d\<guid>-full.dmp.
  full_path.replace(full_path.size() - 4, 4, kFullDumpSuffix);
  if (!CreateFileAt(full_path, &full_dump_file_)) return false;
  full_dump_file_path_ = full_path;
  *path = full_path;
  return true;
}

void DumpWriter::DiscardFullDump() {
  full_dump_file_.Close();
  // The path is cleared afterwards, so DiscardUnwrittenFiles does not try to delete this file
  // again.
  if (full_dump_file_path_.empty()) return;
  if (!DeleteFileW(full_dump_file_path_.c_str())) {
    const DWORD last_error = GetLastError();
    LOG(ERROR) << "Cannot remove the partial full-memory dump, error "
               << last_error;
  }
  full_dump_file_path_.clear();
}

void DumpWriter::DiscardUnwrittenFiles() {
  // Closed first, because each file was opened with no sharing and cannot be deleted while open.
  dump_file_.Close();
  full_dump_file_.Close();
  if (!dump_file_path_.empty() && !dump_written_)
    DeleteFileW(dump_file_path_.c_str());
  if (!full_dump_file_path_.empty() && !full_dump_written_)
    DeleteFileW(full_dump_file_path_.c_str());
  // Clearing the paths makes a repeat call, such as the destructor after a failed write, delete
  // nothing.
  dump_file_path_.clear();
  full_dump_file_path_.clear();
}

bool DumpWriter::ReadAssertionInfo(void* record) const {
  SIZE_T read = 0;
  // True only when the whole AssertionInfo record was copied; a partial read counts as failure.
  return ReadProcessMemory(process_handle_,
                           reinterpret_cast<const void*>(assertion_info_),
                           record, sizeof(AssertionInfo), &read) &&
         read == sizeof(AssertionInfo);
}

bool DumpWriter::Write(MiniDumpWriteDumpFunction write_dump, HANDLE file,
                       DWORD type, MINIDUMP_EXCEPTION_INFORMATION* exception,
                       MINIDUMP_USER_STREAM_INFORMATION* streams,
                       MINIDUMP_CALLBACK_INFORMATION* callback) {
  // Held across the whole dump call, so writers on different threads take turns here even though
  // each has its own module handles.
  std::lock_guard<std::mutex> one_dump_at_a_time(g_dump_call_lock);
  if (!write_dump(process_handle_, process_id_, file,
                  static_cast<MINIDUMP_TYPE>(type), exception, streams,
                  callback)) {
    const DWORD last_error = GetLastError();
    LOG(ERROR) << "MiniDumpWriteDump failed, error " << last_error;
    return false;
  }
  return true;
}

bool DumpWriter::WriteMinidump() {
  if (!dump_file_.IsValid() || dump_written_) return false;  // Once only.
  // Without its file (it could not be created) the full dump is skipped.
  const bool full = WantsFullMemory() && full_dump_file_.IsValid();
  const MiniDumpWriteDumpFunction write_dump = GetWriteDump();
  if (!write_dump) {
    LOG(ERROR) << "MiniDumpWriteDump is not available";
    DiscardUnwrittenFiles();
    return false;
  }

  MINIDUMP_EXCEPTION_INFORMATION exception_data = {};
  MINIDUMP_EXCEPTION_INFORMATION* exception = nullptr;
  // With no exception address, the dump gets no exception stream. ClientPointers tells the dump
  // call whether to read the EXCEPTION_POINTERS address in the dumped process or in this one.
  if (exception_pointers_ != 0) {
    exception_data.ThreadId = thread_id_;
    exception_data.ExceptionPointers =
        reinterpret_cast<EXCEPTION_POINTERS*>(exception_pointers_);
    exception_data.ClientPointers = pointers_are_client_addresses_;
    exception = &exception_data;
  }

  // Thread ids of a client are only meaningful inside the client.
  DumpInfoRecord dump_info = {};
  // For a client, the record keeps validity 0 and both ids 0. Locally it carries 3, the dumped
  // thread id and the requesting thread id.
  if (!pointers_are_client_addresses_) {
    dump_info = {kDumpThreadIdValid | kRequestingThreadIdValid, thread_id_,
                 requesting_thread_id_};
  }

  std::vector<MINIDUMP_USER_STREAM> streams;
  // This is the first stream in both dumps. dump_info and assertion live in this frame until both
  // Write calls return.
  streams.push_back({kDumpInfoStreamType, sizeof(dump_info), &dump_info});

  AssertionInfo assertion = {};
  if (assertion_info_ != 0) {
    void* body = reinterpret_cast<void*>(assertion_info_);
    // A client address cannot be dereferenced here, so the record is copied into the local
    // assertion first. A local address is passed to the dump call as it stands.
    if (pointers_are_client_addresses_) {
      if (!ReadAssertionInfo(&assertion)) {
        LOG(ERROR) << "Cannot read the client's assertion record";
        DiscardUnwrittenFiles();
        return false;
      }
      body = &assertion;
    }
    streams.push_back({kAssertionInfoStreamType, sizeof(assertion), body});
  }

  // The caller's stream descriptors are copied after the writer's own; the buffers they point to
  // remain the caller's.
  if (additional_streams_ && additional_streams_->UserStreamArray) {
    streams.insert(streams.end(), additional_streams_->UserStreamArray,
                   additional_streams_->UserStreamArray +
                       additional_streams_->UserStreamCount);
  }

  std::vector<uint8_t> handle_operations;
  // A trace is collected only for an exception, and only when the dump type does not already ask
  // for handle data.
  if (exception_pointers_ != 0 && (dump_type_ & MiniDumpWithHandleData) == 0)
    handle_operations =
        CollectHandleTrace(process_handle_, exception_pointers_);

  // The full dump is written before the handle trace is appended, so it gets the other streams
  // without it. It also gets MiniDumpWithHandleData added and no callback.
  if (full) {
    MINIDUMP_USER_STREAM_INFORMATION info = {static_cast<ULONG>(streams.size()),
                                             streams.data()};
    full_dump_written_ = Write(write_dump, full_dump_file_.Get(),
                               dump_type_ | MiniDumpWithHandleData, exception,
                               &info, nullptr);
    if (!full_dump_written_) {
      LOG(ERROR) << "The full-memory dump failed; writing the normal dump only";
      DiscardFullDump();
    }
  }

  if (!handle_operations.empty()) {
    streams.push_back({HandleOperationListStream,
                       static_cast<ULONG>(handle_operations.size()),
                       handle_operations.data()});
  }
  MINIDUMP_USER_STREAM_INFORMATION info = {static_cast<ULONG>(streams.size()),
                                           streams.data()};
  // MiniDumpWithFullMemory is masked out whatever the type asked for, and only this call gets the
  // caller's callback.
  dump_written_ = Write(write_dump, dump_file_.Get(),
                        dump_type_ & ~MiniDumpWithFullMemory, exception, &info,
                        callback_info_);
  if (!dump_written_) {
    // A failed dump names no file: a full-memory dump written beside it
    // would be left for no one to find, so it goes too.
    full_dump_written_ = false;
    DiscardUnwrittenFiles();
  }
  return dump_written_;
}

}  // namespace crash_capture
