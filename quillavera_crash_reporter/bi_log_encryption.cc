#include "quillavera_crash_reporter/bi_log_encryption.h"

#include <windows.h>

#include <stdio.h>

#include "qzcrypto/crypt_file_helper.h"

void EncryptBiLogToBackup(const std::wstring& plain, const std::wstring& backup) {
  if (!IsLogEncryptionEnabled()) return;
  CryptFileHelper::GetInstance()->EncryptFile(plain, backup);
}

bool ReplaceBackupWithEncrypted(const std::wstring& plain,
                                const std::wstring& backup) {
  if (!IsLogEncryptionEnabled()) return false;
  const std::wstring temporary = backup + L".tmp";
  if (CryptFileHelper::GetInstance()->EncryptFile(plain, temporary) == 0 &&
      MoveFileExW(temporary.c_str(), backup.c_str(),
                  MOVEFILE_REPLACE_EXISTING)) {
    return true;
  }
  DeleteFileW(temporary.c_str());
  return false;
}

bool AppendBiRecordsEncrypted(const std::string& records,
                              const std::wstring& file) {
  if (!IsLogEncryptionEnabled()) return true;
  std::string encrypted = records;
  if (CryptFileHelper::GetInstance()->ForceEncryptBuffer(encrypted) != 0)
    return false;
  FILE* out = _wfopen(file.c_str(), L"ab");
  if (!out) return false;
  const bool written =
      fwrite(encrypted.data(), 1, encrypted.size(), out) == encrypted.size();
  return fclose(out) == 0 && written;
}
