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
// they could not be appended, or encryption is off.
bool AppendBiRecordsEncrypted(const std::string& records,
                              const std::wstring& file);

// Appends |records| encrypted to the BI log, which the next start hands the
// backup over to anyway. False when it refused them or is unknown.
bool AppendBiRecordsToBiLog(const std::string& records);

// Keeps |records|, which no file holds yet, encrypted: appended to |backup|
// (made when there is none), or, where it refuses them, to the BI log.
// False when neither took them, or encryption is off.
bool KeepBiRecordsEncrypted(const std::string& records,
                            const std::wstring& backup);

// Keeps the records of the plain BI file |plain| encrypted: the lines that
// the decrypted |backup| lacks are appended to it (all of them when there
// is no backup); where the backup cannot be read, the whole file, and where
// it refuses them, those lines, join the BI log. True when every record of
// |plain| is kept encrypted. False when |plain| cannot be read, nothing
// took its records, or encryption is off.
bool FoldPlainBiFile(const std::wstring& plain, const std::wstring& backup);

// Deletes |plain| once |kept| says its records are kept encrypted
// elsewhere; else, or when it cannot be deleted, an ERROR record says that
// they stay in plain text.
void DeletePlainFileIfKept(bool kept, const std::wstring& plain);

#endif  // QUILLAVERA_CRASH_REPORTER_BI_LOG_ENCRYPTION_H_
