/*
 * Implements the process-wide encryption helper. A lazily made singleton holds the data folder,
 * key and options, and each buffer or file call forwards to the library's in-place or file
 * functions with them. A global switch, constant-on but able to be disabled by tests through an
 * atomic, gates decryption, deletion and the log transform. Forced buffer calls and EncryptFile
 * run regardless of the switch. File paths are tried as exact ANSI names first and as UTF-8
 * second. Deleting decrypted copies, directly or on a detached thread, touches only an absolute
 * data folder.
 */
#include "qzcrypto/crypt_file_helper.h"

#include <shlobj.h>

#include <atomic>
#include <new>

#include "base/file_path.h"
#include "base/logging.h"
#include "base/utf_string_conversions.h"
#include "qzcrypto/cryptor.h"
#include "qzcrypto/encrypt_file.h"
#include "qzcrypto/format_constants.h"

// These names are relative to the data folder, which ends with a backslash, so they are joined to
// it with no separator added.
const wchar_t kDecryptedLogName[] = L"quillavera.log";
const wchar_t kDecryptedApmName[] = L"ad\\apm.de";
const wchar_t kDecryptedBiLogName[] = L"Log\\bilog.elogde";

namespace {

// The switch: on, and not disabled. Only tests set the disable byte; the
// log writer reads it on other threads.
const bool kLogEncryptionOn = true;
std::atomic<bool> g_log_encryption_disabled{false};

// Appended to the shell's folder, which has no trailing backslash, so the result ends with a
// separator: "<local app data>\Kestrix\QuillaVera\".
const wchar_t kProductFolder[] = L"\\Kestrix\\QuillaVera\\";

// The ANSI form of |wide| when every character has an exact one there: a
// best-fit stand-in ("S" for "Ŝ") could name another, existing file.
bool ToAnsiExactly(const std::wstring& wide, std::string* ansi) {
  // The output is cleared first, so a false return never leaves a partial name. An empty input
  // returns early because WideCharToMultiByte reports 0 for a zero length, which would otherwise
  // read as failure.
  ansi->clear();
  if (wide.empty()) return true;
  const int wide_length = static_cast<int>(wide.size());
  BOOL used_default = FALSE;
  // This first call only measures: with a null buffer it returns the byte count needed.
  // WC_NO_BEST_FIT_CHARS makes an unmappable character set used_default instead of turning into a
  // look-alike. The length is passed explicitly, so no terminator is counted.
  const int length =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                          wide_length, nullptr, 0, nullptr, &used_default);
  // Any character without an exact form fails here, which sends RunOnPaths to the UTF-8 function.
  if (length <= 0 || used_default) return false;
  ansi->resize(length);
  // The second call writes into the resized string. A different length or a late default character
  // clears the output, so a failure leaves it empty.
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                          wide_length, &(*ansi)[0], length, nullptr,
                          &used_default) != length ||
      used_default) {
    ansi->clear();
    return false;
  }
  return true;
}

// The ANSI and UTF-8 library file functions share this shape: key, options, source name,
// destination name.
typedef int32_t (*FileFunction)(const qzcrypto::CryptKey&,
                                const qzcrypto::CryptOptions&, const char*,
                                const char*);

// The ANSI attempt first, as files were always named; then UTF-8, which
// reaches every name.
int32_t RunOnPaths(const qzcrypto::CryptKey& key,
                   const qzcrypto::CryptOptions& options,
                   const std::wstring& src, const std::wstring& dst,
                   FileFunction ansi_function, FileFunction utf8_function) {
  std::string ansi_src;
  std::string ansi_dst;
  // Both names must convert exactly for the ANSI call to run. If either does not, or the ANSI call
  // returns anything but kCryptOk, the UTF-8 function runs on the same paths, and its result is
  // the one returned.
  if (ToAnsiExactly(src, &ansi_src) && ToAnsiExactly(dst, &ansi_dst)) {
    const int32_t result =
        ansi_function(key, options, ansi_src.c_str(), ansi_dst.c_str());
    if (result == qzcrypto::kCryptOk) return result;
  }
  return utf8_function(key, options, base::WideToUTF8(src).c_str(),
                       base::WideToUTF8(dst).c_str());
}

// Source and destination are the same pointer, so the library rewrites the bytes in place and the
// length does not change.
int32_t EncryptInPlace(const qzcrypto::CryptKey& key,
                       const qzcrypto::CryptOptions& options, uint8_t* data,
                       size_t length) {
  return qzcrypto::EncryptBuffer(
      key, static_cast<int32_t>(options.cryptor_type), data, data, length);
}

int32_t DecryptInPlace(const qzcrypto::CryptKey& key,
                       const qzcrypto::CryptOptions& options, uint8_t* data,
                       size_t length) {
  return qzcrypto::DecryptBuffer(
      key, static_cast<int32_t>(options.cryptor_type), data, data, length);
}

// An empty string hands the library a null pointer with length 0 rather than &data[0]. The
// unittest expects -2 from the forced calls in that case.
uint8_t* Bytes(std::string& data) {
  return data.empty() ? nullptr : reinterpret_cast<uint8_t*>(&data[0]);
}

// "" (the folder is unknown) and a relative folder would name files of the
// working folder, or of the current drive's root.
bool IsUsableDataFolder(const std::wstring& folder) {
  // IsAbsolute rejects "", "sub\", ".\sub\" and a drive-relative "C:sub\". Each of these would
  // resolve against the working folder or the current drive.
  return base::FilePath(folder).IsAbsolute();
}

// The argument is the singleton, which is never destroyed, so it outlives this detached thread.
DWORD WINAPI DeleteDecryptedCopiesThread(void* helper) {
  static_cast<CryptFileHelper*>(helper)->DeleteDecryptedCopies();
  return 0;
}

}  // namespace

bool IsLogEncryptionEnabled() {
  // kLogEncryptionOn is constant, so only the test-set atomic can turn the switch off.
  return kLogEncryptionOn && !g_log_encryption_disabled.load();
}

void SetLogEncryptionDisabledForTesting(bool disabled) {
  g_log_encryption_disabled = disabled;
}

CryptFileHelper* CryptFileHelper::GetInstance() {
  // A function-local static is initialized exactly once, even when several threads make the first
  // call together. The object is never deleted, which matches the deleted destructor.
  static CryptFileHelper* const instance = new CryptFileHelper;
  return instance;
}

std::wstring CryptFileHelper::GetDataFolder() {
  // On failure the empty result is later rejected by IsUsableDataFolder, so the delete routines do
  // nothing.
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr,
                              SHGFP_TYPE_CURRENT, folder))) {
    return std::wstring();
  }
  return std::wstring(folder) + kProductFolder;
}

// The data folder is resolved once, here, and kept for the process's life. options_ means no
// header and the single-byte cryptor, which the unittest checks as type 1.
CryptFileHelper::CryptFileHelper()
    : data_folder_(GetDataFolder()),
      key_{qzcrypto::kProductKeyMaterial, qzcrypto::kProductKeyLength},
      options_{false, static_cast<uint32_t>(qzcrypto::kSingleByteCryptorType)} {
}

// force bypasses the switch; the forced call's return code is dropped here.
void CryptFileHelper::EncryptBuffer(std::string& data, bool force) {
  if (IsLogEncryptionEnabled() || force) ForceEncryptBuffer(data);
}

void CryptFileHelper::DecryptBuffer(std::string& data, bool force) {
  if (IsLogEncryptionEnabled() || force) ForceDecryptBuffer(data);
}

int32_t CryptFileHelper::ForceEncryptBuffer(std::string& data) {
  return EncryptInPlace(key_, options_, Bytes(data), data.size());
}

int32_t CryptFileHelper::ForceDecryptBuffer(std::string& data) {
  return DecryptInPlace(key_, options_, Bytes(data), data.size());
}

// With the switch off, kCryptOk is returned and the bytes are left untouched.
int32_t CryptFileHelper::DecryptBuffer(char* data, size_t length) {
  if (!IsLogEncryptionEnabled()) return qzcrypto::kCryptOk;
  return DecryptInPlace(key_, options_, reinterpret_cast<uint8_t*>(data),
                        length);
}

// Unlike DecryptFile, this call has no switch check.
int32_t CryptFileHelper::EncryptFile(const std::wstring& src,
                                     const std::wstring& dst) {
  return RunOnPaths(key_, options_, src, dst, &qzcrypto::EncryptFile,
                    &qzcrypto::EncryptFileUtf8);
}

int32_t CryptFileHelper::DecryptFile(const std::wstring& src,
                                     const std::wstring& dst) {
  // With the switch off, kCryptIoError is returned without touching either path.
  if (!IsLogEncryptionEnabled()) return qzcrypto::kCryptIoError;
  return RunOnPaths(key_, options_, src, dst, &qzcrypto::DecryptFile,
                    &qzcrypto::DecryptFileUtf8);
}

bool CryptFileHelper::DeleteFile(const std::wstring& path) {
  // With the switch off, nothing is deleted and false is returned, the same as a failed deletion.
  if (!IsLogEncryptionEnabled()) return false;
  return DeleteFileW(path.c_str()) != FALSE;
}

void CryptFileHelper::DeleteDecryptedCopiesAsync() {
  // The checks run before a thread is made, so none is spawned when there is nothing to do. The
  // handle is closed at once, leaving the thread detached, and a CreateThread failure is ignored.
  if (!IsLogEncryptionEnabled() || !IsUsableDataFolder(data_folder_)) return;
  HANDLE thread =
      CreateThread(nullptr, 0, &DeleteDecryptedCopiesThread, this, 0, nullptr);
  if (thread) CloseHandle(thread);
}

void CryptFileHelper::DeleteDecryptedCopies() {
  if (!IsLogEncryptionEnabled()) return;
  DeleteDecryptedCopiesIn(data_folder_);
}

void DeleteDecryptedCopiesIn(const std::wstring& data_folder) {
  if (!IsUsableDataFolder(data_folder)) return;
  // Each name is probed with FindFirstFileW, so DeleteFileW runs only on copies that exist. A
  // missing one, such as "ad\apm.de", is skipped.
  for (const wchar_t* name :
       {kDecryptedLogName, kDecryptedApmName, kDecryptedBiLogName}) {
    const std::wstring path = data_folder + name;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) continue;
    FindClose(find);
    DeleteFileW(path.c_str());
  }
}

bool EncryptLogRecord(char* data, size_t length) {
  // An empty record, or a disabled switch, passes through unchanged as success, so the writer
  // still writes it.
  if (!IsLogEncryptionEnabled() || !length) return true;
  // The key is used directly rather than through ForceEncryptBuffer, because the record is a raw
  // char span, not a std::string.
  const CryptFileHelper* helper = CryptFileHelper::GetInstance();
  return EncryptInPlace(helper->key(), helper->options(),
                        reinterpret_cast<uint8_t*>(data),
                        length) == qzcrypto::kCryptOk;
}

void InstallLogRecordEncryption() {
  // The function pointer is installed globally in the logging facility; the unittest resets it to
  // nullptr afterwards.
  base::SetLogRecordTransform(&EncryptLogRecord);
}
