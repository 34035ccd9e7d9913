#include "quillavera_crash_reporter/bi_log_upload.h"

#include <windows.h>

#include <stdio.h>

#include "base/file_path.h"
#include "base/file_util.h"
#include "quillavera_crash_reporter/bi_log_encryption.h"
#include "quillavera_crash_reporter/bi_record_lines.h"
#include "quillavera_crash_reporter/bi_records.h"
#include "quillavera_crash_reporter/cookie_json.h"
#include "quillavera_crash_reporter/reporter_globals.h"
#include "quillavera_crash_reporter/reporter_paths.h"
#include "upload/feedback_endpoint.h"
#include "upload/report_sender.h"
#include "quillavera_crash_reporter/crash_data_collection.h"
#include "qzcrypto/crypt_file_helper.h"

namespace {

const uint32_t kEndOfCentralDirectory = 0x06054b50;
const long kEndRecordSize = 22;

// Whether the archive at |path| lists at least one entry: its end record
// (written without a comment) counts them.
bool ZipHoldsEntries(const std::wstring& path) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return false;
  unsigned char record[kEndRecordSize] = {};
  const bool read = fseek(file, -kEndRecordSize, SEEK_END) == 0 &&
                    fread(record, 1, sizeof(record), file) == sizeof(record);
  fclose(file);
  if (!read) return false;
  const uint32_t signature = record[0] | record[1] << 8 | record[2] << 16 |
                             static_cast<uint32_t>(record[3]) << 24;
  const unsigned entries = record[10] | record[11] << 8;
  return signature == kEndOfCentralDirectory && entries > 0;
}

// A header value may not break the request head.
std::wstring WithoutLineBreaks(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c != L'\r' && c != L'\n') out += c;
  }
  return out;
}

// Decrypts |backup| to |copy| and adds the records of the plain BI file
// that the backup lacks (it refused their append), so that the copy holds
// every record; those added go to |missing|. False, with no copy, when the
// backup does not decrypt or the copy cannot be completed.
bool MakeCompleteBiLog(const std::wstring& backup, const std::wstring& plain,
                       const std::wstring& copy, std::string* missing) {
  std::string held;
  if (CryptFileHelper::GetInstance()->DecryptFile(backup, copy) != 0 ||
      !base::ReadFileToString(base::FilePath(copy), &held)) {
    DeleteFileW(copy.c_str());
    return false;
  }
  std::string newer;
  base::ReadFileToString(base::FilePath(plain), &newer);
  *missing = RecordsMissingFrom(held, newer);
  if (missing->empty()) return true;
  const std::string tail = RecordsJoining(held, *missing);
  if (base::AppendToFile(base::FilePath(copy), tail.data(),
                         static_cast<int>(tail.size())) ==
      static_cast<int>(tail.size())) {
    return true;
  }
  DeleteFileW(copy.c_str());
  missing->clear();
  return false;
}

// After a failed post, keeps the records that |backup| lacks encrypted:
// the whole log |sent| takes the backup's place, or else |missing| joins
// the BI log, which the next start hands the backup over to anyway.
bool KeepRecordsEncrypted(const std::wstring& sent, const std::string& missing,
                          const std::wstring& backup) {
  return ReplaceBackupWithEncrypted(sent, backup) ||
         AppendBiRecordsToBiLog(missing);
}

}  // namespace

bool UploadCrashData(const std::wstring& cookie, const std::wstring& file,
                     const std::wstring& zip_path) {
  DeleteFileW(zip_path.c_str());
  ReportSender* sender = GetReportSender();
  if (!sender) return false;
  // The BI file is packed whatever its age: the records in it are what is
  // to be delivered.
  CrashZipFileList list;
  list.AddFolder(file);
  CollectFilesIntoZip(list, zip_path, 0);
  if (!ZipHoldsEntries(zip_path)) {
    OutputDebugStringW(L"upload error: nothing to upload.\n");
    DeleteFileW(zip_path.c_str());
    return false;
  }
  http_upload::StringMap headers = {{L"Cookie", WithoutLineBreaks(cookie)}};
  http_upload::StringMap files = {{L"crashInfo", zip_path}};
  std::wstring response;
  int result = sender->SendCrashReport(GetFeedbackLogUrl(), headers, {}, files,
                                       &response);
  if (result != kReportSent) {
    response.clear();
    result = sender->SendCrashReport(GetFeedbackLogUrl(), headers, {}, files,
                                     &response);
  }
  if (result != kReportSent) {
    OutputDebugStringW((L"upload error:" + std::to_wstring(result) +
                        L", reason:" + response + L"\n")
                           .c_str());
    DeleteFileW(zip_path.c_str());
    return false;
  }
  DeleteFileW(zip_path.c_str());
  return true;
}

void UploadBiLog(const std::wstring& cookie) {
  const std::wstring data = GetLocalDataFolder();
  const std::wstring backup = GetBiLogBackupPath();
  // Unknown, every file would land in the working folder or the root.
  if (data.empty() || backup.empty()) return;
  const std::wstring plain = backup + L"de";
  // Decrypted beside it first: a failed decryption must not cut the plain
  // file, which then is the copy to send.
  const std::wstring decrypted = plain + L".tmp";
  std::string missing;
  const bool complete = MakeCompleteBiLog(backup, plain, decrypted, &missing);
  std::wstring sent;
  if (complete) {
    // Where the plain file cannot be replaced, it is not the whole log.
    sent = MoveFileExW(decrypted.c_str(), plain.c_str(),
                       MOVEFILE_REPLACE_EXISTING)
               ? plain
               : decrypted;
  } else {
    sent = FileExists(plain) ? plain : backup;
  }
  const bool uploaded = UploadCrashData(cookie, sent, data + GetBiZipPath());
  if (uploaded) {
    // What was sent holds the backup's records only when it came from it.
    if (complete || sent == backup) DeleteFileW(backup.c_str());
    DeleteFileW(plain.c_str());
  } else if (complete) {
    DeletePlainFileIfKept(
        missing.empty() || KeepRecordsEncrypted(sent, missing, backup), plain);
  } else if (sent == plain && IsLogEncryptionEnabled()) {
    // With encryption off the plain file is the BI log's only form. The
    // backup did not decrypt: there is none, or it cannot be read.
    DeletePlainFileIfKept(FoldPlainBiFile(plain, backup), plain);
  }
  DeleteFileW(decrypted.c_str());
}

void ReportMemoryMonitor(uint32_t process_type, uint32_t pid, uint32_t period,
                         const std::vector<uint32_t>& samples) {
  CrashBiWriter writer;
  WriteMemoryMonitorRecord(&writer, process_type, pid, period, samples);
  UploadBiLog(ReadCookieJson());
}
