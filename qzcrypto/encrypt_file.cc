/*
 * Encrypts a plain file into an encrypted file, decrypts an encrypted file into a plain file or a
 * string, and encrypts a memory buffer into a file. Each entry point builds an EncryptFileIO
 * through OpenForWriting or OpenForReading, which set cryptor type, header flag and key in the
 * order the stream needs. The data is then copied in fixed-size chunks, and the stream and any
 * stdio file are closed through CloseAll, where a failed close can turn success into
 * kCryptIoError. The ANSI and UTF-8 variants differ only in the code page used to open paths; the
 * string and buffer entry points use ANSI. A source and destination that name one file are refused
 * before anything is opened.
 */
#include "qzcrypto/encrypt_file.h"

#include <stdio.h>

#include <memory>
#include <new>

#include "base/file_util.h"
#include "qzcrypto/crypt_log.h"
#include "qzcrypto/encrypt_file_io.h"
#include "qzcrypto/path_open.h"

namespace qzcrypto {

namespace {

// Bytes read from the plain source per stream Write; also the largest slice EncryptBufferToFile
// hands the stream at once.
const size_t kEncryptChunk = 1024;
// Size of the stack buffer for each stream Read during decryption; a Read may fill less of it.
const size_t kDecryptChunk = 10240;

// Deleter for ScopedFile, so early returns close the file; CloseAll releases the pointer instead
// to learn whether the close succeeded.
struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using ScopedFile = std::unique_ptr<FILE, FileCloser>;

// Both files are closed, whatever the result: a file left open would keep
// its caller from deleting it. A written file that does not close cleanly
// may have lost its last bytes.
int32_t CloseAll(EncryptFileIO* stream, ScopedFile file, bool file_written,
                 int32_t result) {
  // The stream closes first, and a close failure only replaces kCryptOk, so an earlier error
  // passed in (say a failed Write) is the one returned.
  if (stream->Close() != kCryptOk && result == kCryptOk) result = kCryptIoError;
  // A failed close counts only when |file_written|: a source that was only read lost nothing.
  if (file && !base::CloseFile(file.release()) && file_written &&
      result == kCryptOk) {
    result = kCryptIoError;
  }
  return result;
}

// Only presence is checked: non-null data and a non-zero length, not the key's content.
bool HasKey(const CryptKey& key) { return key.data && key.length; }

// Writing the destination would cut the source before it is read.
bool IsOneFile(const char* src, const char* dst, PathCodePage code_page) {
  // Logs and refuses only when IsSameExistingFile reports both paths as one file.
  if (!IsSameExistingFile(src, dst, code_page)) return false;
  Log(kCryptLogError, "source and destination are one file");
  return true;
}

// A stream keyed for writing |dst|, opened; null with |result| set when it
// cannot be.
std::unique_ptr<EncryptFileIO> OpenForWriting(const CryptKey& key,
                                              const CryptOptions& options,
                                              const char* dst,
                                              PathCodePage code_page,
                                              int32_t* result) {
  // CreateEncryptFileIO yields null when out of memory, reported here as kCryptNoCryptor.
  std::unique_ptr<EncryptFileIO> stream = CreateEncryptFileIO();
  if (!stream) {
    *result = kCryptNoCryptor;
    return nullptr;
  }
  // The type must come before SetKey, which returns kCryptNoCryptor while the stream has no
  // cryptor; the header flag is only stored, so its place in the sequence does not matter.
  stream->SetWithHeader(options.with_header);
  stream->SetCryptoType(options.cryptor_type);
  *result = stream->SetKey(key.data, key.length);
  if (*result != kCryptOk) return nullptr;
  // With nothrow, a failed allocation leaves the provider null, and Open refuses it with
  // kCryptBadArguments instead of throwing.
  std::shared_ptr<IEncryptFileIOProvider> provider(
      new (std::nothrow) EncryptFileIOProvider(dst, code_page));
  *result = stream->Open(provider, kOpenWrite);
  if (*result != kCryptOk) return nullptr;
  return stream;
}

std::unique_ptr<EncryptFileIO> OpenForReading(const CryptKey& key,
                                              const CryptOptions& options,
                                              const char* src,
                                              PathCodePage code_page,
                                              int32_t* result) {
  std::unique_ptr<EncryptFileIO> stream = CreateEncryptFileIO();
  if (!stream) {
    *result = kCryptNoCryptor;
    return nullptr;
  }
  // The type must be set before Open: reading the header keys the cryptor the type created.
  stream->SetCryptoType(options.cryptor_type);
  stream->SetWithHeader(options.with_header);
  // A header brings the key byte along.
  if (!options.with_header) {
    *result = stream->SetKey(key.data, key.length);
    if (*result != kCryptOk) return nullptr;
  }
  std::shared_ptr<IEncryptFileIOProvider> provider(
      new (std::nothrow) EncryptFileIOProvider(src, code_page));
  *result = stream->Open(provider, kOpenRead);
  if (*result != kCryptOk) return nullptr;
  return stream;
}

int32_t EncryptFileWith(const CryptKey& key, const CryptOptions& options,
                        const char* src, const char* dst,
                        PathCodePage code_page) {
  // Bad arguments are refused before any file is opened.
  if (!HasKey(key) || !src || !dst) return kCryptBadArguments;
  if (IsOneFile(src, dst, code_page)) return kCryptBadArguments;
  // The source opens before the destination stream, so a missing source leaves |dst| untouched; on
  // the early returns below the FileCloser closes it.
  ScopedFile source(OpenPath(src, "rb", code_page));
  if (!source) return kCryptIoError;
  int32_t result = kCryptOk;
  // Opening for writing truncates |dst|, so from here on a failure leaves a partial destination.
  std::unique_ptr<EncryptFileIO> stream =
      OpenForWriting(key, options, dst, code_page, &result);
  if (!stream) return result;
  uint8_t chunk[kEncryptChunk];
  for (;;) {
    // Each pass reads up to 1024 bytes; a short count ends the loop and ferror below tells end of
    // file from a read error. Example: a 2500-byte source goes as 1024, 1024 and 452; an empty
    // source writes nothing, leaving only the header, if any.
    const size_t count = fread(chunk, 1, sizeof(chunk), source.get());
    if (count > 0 &&
        stream->Write(chunk, count) != static_cast<int32_t>(count)) {
      // |file_written| is false because the stdio file here is the source.
      return CloseAll(stream.get(), std::move(source), false, kCryptIoError);
    }
    if (count < sizeof(chunk)) break;
  }
  // A source that stopped short is no source encrypted whole.
  if (ferror(source.get()))
    return CloseAll(stream.get(), std::move(source), false, kCryptIoError);
  return CloseAll(stream.get(), std::move(source), false, kCryptOk);
}

// Only with a header may the key be empty, since the file then supplies the key byte; |dst| is
// checked by the callers, as DecryptFileToString has none.
bool DecryptArgumentsValid(const CryptKey& key, const CryptOptions& options,
                           const char* src) {
  return src && (options.with_header || HasKey(key));
}

int32_t DecryptFileWith(const CryptKey& key, const CryptOptions& options,
                        const char* src, const char* dst,
                        PathCodePage code_page) {
  if (!DecryptArgumentsValid(key, options, src) || !dst)
    return kCryptBadArguments;
  if (IsOneFile(src, dst, code_page)) return kCryptBadArguments;
  // The source first: a destination that cannot be filled is not touched.
  int32_t result = kCryptOk;
  std::unique_ptr<EncryptFileIO> stream =
      OpenForReading(key, options, src, code_page, &result);
  if (!stream) return result;
  ScopedFile destination(OpenPath(dst, "wb", code_page));
  if (!destination)
    return CloseAll(stream.get(), nullptr, false, kCryptIoError);
  uint8_t chunk[kDecryptChunk];
  for (;;) {
    // Up to 10240 bytes per Read: 0 at the end of the file, negative on a failure.
    const int32_t count = stream->Read(chunk, sizeof(chunk));
    if (count == 0) break;
    // |dst| is already truncated, so a failure leaves the plain bytes written so far;
    // |file_written| is true so a failed close also counts.
    if (count < 0)
      return CloseAll(stream.get(), std::move(destination), true,
                      kCryptIoError);
    // A short fwrite is a failure.
    if (fwrite(chunk, 1, count, destination.get()) !=
        static_cast<size_t>(count)) {
      return CloseAll(stream.get(), std::move(destination), true,
                      kCryptIoError);
    }
  }
  // Even after every chunk was written, a failed close of |dst| makes the result kCryptIoError,
  // since buffered bytes may be lost.
  return CloseAll(stream.get(), std::move(destination), true, kCryptOk);
}

}  // namespace

int32_t EncryptFile(const CryptKey& key, const CryptOptions& options,
                    const char* src, const char* dst) {
  // ANSI code page for both paths.
  return EncryptFileWith(key, options, src, dst, PathCodePage::kAnsi);
}

int32_t EncryptFileUtf8(const CryptKey& key, const CryptOptions& options,
                        const char* src, const char* dst) {
  // UTF-8 code page for both paths.
  return EncryptFileWith(key, options, src, dst, PathCodePage::kUtf8);
}

int32_t DecryptFile(const CryptKey& key, const CryptOptions& options,
                    const char* src, const char* dst) {
  return DecryptFileWith(key, options, src, dst, PathCodePage::kAnsi);
}

int32_t DecryptFileUtf8(const CryptKey& key, const CryptOptions& options,
                        const char* src, const char* dst) {
  return DecryptFileWith(key, options, src, dst, PathCodePage::kUtf8);
}

int32_t DecryptFileToString(const CryptKey& key, const CryptOptions& options,
                            const char* src, std::string* plain) {
  if (!DecryptArgumentsValid(key, options, src) || !plain)
    return kCryptBadArguments;
  int32_t result = kCryptOk;
  std::unique_ptr<EncryptFileIO> stream =
      OpenForReading(key, options, src, PathCodePage::kAnsi, &result);
  if (!stream) return result;
  // Cleared only after the stream opened: a failed open leaves |plain| as it was, and a failed
  // Read leaves the bytes decrypted before it.
  plain->clear();
  uint8_t chunk[kDecryptChunk];
  for (;;) {
    const int32_t count = stream->Read(chunk, sizeof(chunk));
    if (count == 0) break;
    // A read stream's Close returns kCryptOk, so here only Read decides the result.
    if (count < 0) return CloseAll(stream.get(), nullptr, false, kCryptIoError);
    plain->append(reinterpret_cast<const char*>(chunk), count);
  }
  return CloseAll(stream.get(), nullptr, false, kCryptOk);
}

int32_t EncryptBufferToFile(const CryptKey& key, const CryptOptions& options,
                            const uint8_t* data, size_t length,
                            const char* dst) {
  // Null data is allowed only with length 0, which writes an empty payload: the header alone when
  // the flag is on and the type is non-zero, otherwise an empty file.
  if (!HasKey(key) || !dst || (!data && length)) return kCryptBadArguments;
  int32_t result = kCryptOk;
  std::unique_ptr<EncryptFileIO> stream =
      OpenForWriting(key, options, dst, PathCodePage::kAnsi, &result);
  if (!stream) return result;
  // The loop stops at length 0, as Write refuses an empty call. Example: 2500 bytes go as 1024,
  // 1024 and 452.
  while (length > 0) {
    const size_t count = length < kEncryptChunk ? length : kEncryptChunk;
    if (stream->Write(data, count) != static_cast<int32_t>(count))
      return CloseAll(stream.get(), nullptr, false, kCryptIoError);
    data += count;
    length -= count;
  }
  // The stream's Close reports a failed close of the written file.
  return CloseAll(stream.get(), nullptr, false, kCryptOk);
}

}  // namespace qzcrypto
