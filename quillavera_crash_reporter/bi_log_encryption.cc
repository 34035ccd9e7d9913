/*
 * Keeps BI records in encrypted form. The backup is made by encrypting the plain file whole, or
 * replaced through a temporary file and a rename, or extended with encrypted records appended to
 * it. The BI log takes records that the backup refuses. FoldPlainBiFile merges a plain file into
 * the decrypted backup one line at a time, and DeletePlainFileIfKept removes the plain file only
 * when that merge reports success. Each writing function does nothing, or returns false, when log
 * encryption is off, so callers keep the plain file.
 */
#include "quillavera_crash_reporter/bi_log_encryption.h"

#include <windows.h>

#include <stdio.h>

#include "base/file_path.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "quillavera_crash_reporter/bi_record_lines.h"
#include "quillavera_crash_reporter/reporter_paths.h"
#include "qzcrypto/crypt_file_helper.h"

namespace {

// The backup's records in plain text; "" when there is no backup. False
// when it exists and cannot be read or decrypted.
bool ReadDecryptedBackup(const std::wstring& backup, std::string* records) {
  records->clear();
  // No backup counts as success with empty records, so the caller treats every line of the plain
  // file as missing.
  if (!FileExists(backup)) return true;
  if (!base::ReadFileToString(base::FilePath(backup), records)) return false;
  // An empty file never reaches the decryptor; otherwise a result of 0 means |records| now holds
  // the decrypted text.
  return records->empty() ||
         CryptFileHelper::GetInstance()->ForceDecryptBuffer(*records) == 0;
}

}  // namespace

void EncryptBiLogToBackup(const std::wstring& plain, const std::wstring& backup) {
  if (!IsLogEncryptionEnabled()) return;
  CryptFileHelper::GetInstance()->EncryptFile(plain, backup);
}

bool ReplaceBackupWithEncrypted(const std::wstring& plain,
                                const std::wstring& backup) {
  if (!IsLogEncryptionEnabled()) return false;
  // For a backup path "x" the temporary is "x.tmp", beside it on the same volume.
  const std::wstring temporary = backup + L".tmp";
  // The rename happens only after encryption returned 0, and MOVEFILE_REPLACE_EXISTING lets it
  // overwrite the old backup in one step.
  if (CryptFileHelper::GetInstance()->EncryptFile(plain, temporary) == 0 &&
      MoveFileExW(temporary.c_str(), backup.c_str(),
                  MOVEFILE_REPLACE_EXISTING)) {
    return true;
  }
  // Any failure removes the temporary, and the old backup stays untouched.
  DeleteFileW(temporary.c_str());
  return false;
}

bool AppendBiRecordsEncrypted(const std::string& records,
                              const std::wstring& file) {
  if (!IsLogEncryptionEnabled()) return false;
  // This is a copy because the buffer is encrypted in place and |records| is const.
  std::string encrypted = records;
  if (CryptFileHelper::GetInstance()->ForceEncryptBuffer(encrypted) != 0)
    return false;
  // Binary mode keeps the CRT from translating LF bytes inside the encrypted data.
  FILE* out = _wfopen(file.c_str(), L"ab");
  if (!out) return false;
  const bool written =
      fwrite(encrypted.data(), 1, encrypted.size(), out) == encrypted.size();
  // Also fails when the last buffered bytes find no room on the disk.
  return base::CloseFile(out) && written;
}

bool AppendBiRecordsToBiLog(const std::string& records) {
  const std::wstring bi_log = GetBiLogPath();
  // An empty path means the BI log is unknown, so this returns false without writing.
  return !bi_log.empty() && AppendBiRecordsEncrypted(records, bi_log);
}

bool KeepBiRecordsEncrypted(const std::string& records,
                            const std::wstring& backup) {
  // The BI log is tried only when the backup refuses the records.
  return AppendBiRecordsEncrypted(records, backup) ||
         AppendBiRecordsToBiLog(records);
}

bool FoldPlainBiFile(const std::wstring& plain, const std::wstring& backup) {
  if (!IsLogEncryptionEnabled()) return false;
  std::string records;
  // If the plain file cannot be read, this returns false and the caller keeps it.
  if (!base::ReadFileToString(base::FilePath(plain), &records)) return false;
  // An empty plain file has nothing to keep.
  if (records.empty()) return true;
  std::string held;
  // What an unreadable backup holds is unknown: every record joins the BI
  // log rather than none.
  if (!ReadDecryptedBackup(backup, &held)) return AppendBiRecordsToBiLog(records);
  // For example, a backup holding "a\n" and a plain file holding "a\nb\n" give "b\n".
  const std::string missing = RecordsMissingFrom(held, records);
  if (missing.empty()) return true;
  // If the backup ends mid-line, an LF is put before the records. If the backup refuses them, only
  // the missing lines, without that LF, go to the BI log.
  return AppendBiRecordsEncrypted(RecordsJoining(held, missing), backup) ||
         AppendBiRecordsToBiLog(missing);
}

void DeletePlainFileIfKept(bool kept, const std::wstring& plain) {
  if (!kept) {
    LOG(ERROR) << "BI records kept in plain text: " << plain;
    return;
  }
  // A file that is already gone is not an error.
  if (!DeleteFileW(plain.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    PLOG(ERROR) << "BI records kept in plain text, the file not deleted: "
                << plain;
  }
}
