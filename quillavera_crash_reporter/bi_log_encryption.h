// The BI log's encrypted forms: the BI backup is the whole plain BI file
// encrypted with the wrapper's key material. The cryptor works byte by byte
// without chaining, so encrypted pieces joined decrypt as one file.

#ifndef QUILLAVERA_CRASH_REPORTER_BI_LOG_ENCRYPTION_H_
#define QUILLAVERA_CRASH_REPORTER_BI_LOG_ENCRYPTION_H_

#include <string>

// With log encryption on, writes |plain| encrypted to |backup|; the result
// is not needed: a failed backup is written again with the next record.
void EncryptBiLogToBackup(const std::wstring& plain, const std::wstring& backup);

// With log encryption on, writes |plain| encrypted to a temporary beside
// |backup| and puts it in the backup's place, so a failure leaves the
// backup as it was. False when it did not take the backup's place or
// encryption is off.
bool ReplaceBackupWithEncrypted(const std::wstring& plain,
                                const std::wstring& backup);

// With log encryption on, appends |records| encrypted to |file| (the
// backup, or the BI log), which then still decrypts as one file. False when
// they could not be appended.
bool AppendBiRecordsEncrypted(const std::string& records,
                              const std::wstring& file);

#endif  // QUILLAVERA_CRASH_REPORTER_BI_LOG_ENCRYPTION_H_
