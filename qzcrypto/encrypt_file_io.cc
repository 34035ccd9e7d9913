/*
 * Implements the encrypted stream over an IEncryptFileIOProvider: each Write encrypts into a
 * private buffer before the provider writes it, and each Read decrypts the provider's bytes in
 * place. While closed, SetCryptoType creates the cryptor, SetKey keys it and keeps a copy of the
 * key and the cryptor's key byte, and SetWithHeader stores the flag. Open opens the provider and,
 * for a non-zero type with the flag on, writes or reads the six-byte header, which moves
 * data_offset_ to 6 so Tell, Seek and GetSize count payload bytes only. Close releases the
 * provider and reports a failed close only for a store opened for writing.
 */
#include "qzcrypto/encrypt_file_io.h"

#include <stdint.h>
#include <string.h>

#include <limits>
#include <new>

#include "qzcrypto/crypt_log.h"
#include "qzcrypto/crypt_types.h"

namespace qzcrypto {

// Compared with memcmp in ReadHeader and copied in WriteHeader.
const uint8_t kHeaderMagic[4] = {'K', 'X', 'Q', 'Z'};

namespace {

// Largest byte count that fits the int32_t results of Read and Write.
const size_t kMaxTransfer =
    static_cast<size_t>(std::numeric_limits<int32_t>::max());

}  // namespace

EncryptFileIOImpl::EncryptFileIOImpl() {}

// A stream destroyed while open still releases its provider here; the close result is dropped.
EncryptFileIOImpl::~EncryptFileIOImpl() { Close(); }

int32_t EncryptFileIOImpl::SetKey(const uint8_t* data, size_t length) {
  if (!data || !length) return kCryptBadArguments;
  if (open_) return kCryptWrongState;
  if (!cryptor_) return kCryptNoCryptor;
  try {
    // The copy is made before the cryptor is keyed, so an allocation failure leaves both as they
    // were.
    key_.assign(data, data + length);
  } catch (const std::bad_alloc&) {
    return kCryptIoError;
  }
  cryptor_->SetKey(data, length);
  // This byte is what WriteHeader stores at header[5].
  key_byte_ = cryptor_->GetKeyByte();
  return kCryptOk;
}

int32_t EncryptFileIOImpl::SetCryptoType(uint32_t type) {
  // The open stream's bytes were keyed for the cryptor it has.
  if (open_) return kCryptWrongState;
  // The cryptor is replaced even when CreateCryptor yields null, and the result is still kCryptOk;
  // SetKey then returns kCryptNoCryptor and Read and Write kCryptWrongState.
  cryptor_ = CreateCryptor(static_cast<int32_t>(type));
  // Open reads this: type 0 means no header is written or read.
  cryptor_type_ = type;
  // A new cryptor works with the key already given, or the payload would
  // be keyed apart from the header's key byte.
  if (cryptor_ && !key_.empty()) {
    cryptor_->SetKey(key_.data(), key_.size());
    key_byte_ = cryptor_->GetKeyByte();
  }
  return kCryptOk;
}

void EncryptFileIOImpl::SetWithHeader(bool with_header) {
  with_header_ = with_header;
}

int32_t EncryptFileIOImpl::Open(
    std::shared_ptr<IEncryptFileIOProvider> provider, uint32_t mode) {
  if (open_) return kCryptWrongState;
  if (!provider) return kCryptBadArguments;
  // Only whole-file writing and reading are streams of this kind.
  if (mode != kOpenWrite && mode != kOpenRead) return kCryptWrongState;
  // data_offset_ goes back to 0 so a stream reopened without a header does not keep an earlier
  // header's offset of 6.
  provider_ = std::move(provider);
  mode_ = mode;
  data_offset_ = 0;
  // The provider returns 0 or an error number; on failure it is dropped so the stream stays
  // closed.
  const int32_t opened = provider_->Open(mode);
  if (opened != 0) {
    Log(kCryptLogError, "fopen failed with errono %d", opened);
    provider_.reset();
    return kCryptIoError;
  }
  // WriteHeader and ReadHeader return kCryptOk at once when the flag is off, so only a non-zero
  // type with the flag on touches the header.
  if (cryptor_type_ != 0) {
    const int32_t header = mode == kOpenRead ? ReadHeader() : WriteHeader();
    if (header != kCryptOk) {
      // A stream that did not open holds no file.
      provider_->Close();
      provider_.reset();
      return header;
    }
    // ReadHeader put the position back where it found it, the start of the file; this moves to the
    // first payload byte (6 with a header, 0 without). A writer is already past the header it
    // wrote.
    if (mode == kOpenRead) provider_->Seek(data_offset_, kSeekSet);
  }
  // Set last: ReadHeader refuses an open stream, and every failure above leaves the stream closed.
  open_ = true;
  return kCryptOk;
}

int32_t EncryptFileIOImpl::Open(const char* path, uint32_t mode) {
  if (!path) return kCryptBadArguments;
  std::shared_ptr<IEncryptFileIOProvider> provider(
      new (std::nothrow) EncryptFileIOProvider(path));
  return Open(provider, mode);
}

int32_t EncryptFileIOImpl::WriteHeader() {
  if (!provider_) return kCryptWrongState;
  if (!with_header_) return kCryptOk;
  uint8_t header[kHeaderSize];
  memcpy(header, kHeaderMagic, sizeof(kHeaderMagic));
  header[4] = 0;
  header[5] = key_byte_;
  // A short header write fails Open, which then closes the provider; data_offset_ stays 0.
  if (provider_->Write(header, kHeaderSize) < kHeaderSize) {
    Log(kCryptLogError, "write header failed");
    return kCryptIoError;
  }
  data_offset_ = kHeaderSize;
  return kCryptOk;
}

int32_t EncryptFileIOImpl::ReadHeader() {
  if (!provider_ || open_) return kCryptWrongState;
  if (!with_header_) return kCryptOk;
  if (!cryptor_) return kCryptNoCryptor;
  // The starting position is restored whatever the outcome; a negative Tell skips the restore.
  const int32_t position = provider_->Tell();
  const int32_t sought = provider_->Seek(0, kSeekSet);
  if (sought != 0) {
    Log(kCryptLogError, "seek failed with rc %d", sought);
    return kCryptIoError;
  }
  uint8_t header[kHeaderSize];
  int32_t result = kCryptOk;
  // Fewer than 6 bytes, an empty file included, is a bad header.
  if (provider_->Read(header, kHeaderSize) < kHeaderSize) {
    Log(kCryptLogError, "file len < header");
    result = kCryptBadHeader;
  } else if (memcmp(header, kHeaderMagic, sizeof(kHeaderMagic)) != 0) {
    Log(kCryptLogError, "magic not match");
    result = kCryptBadHeader;
  } else {
    // The file's key byte replaces any key set before, and key_ becomes that one byte, so a
    // cryptor chosen after Close is keyed the same.
    key_byte_ = header[5];
    data_offset_ = kHeaderSize;
    key_.assign(1, key_byte_);
    cryptor_->SetKey(&key_byte_, 1);
  }
  if (position >= 0) provider_->Seek(position, kSeekSet);
  return result;
}

int32_t EncryptFileIOImpl::Write(const uint8_t* data, size_t length) {
  if (!provider_ || !open_ || !cryptor_) return kCryptWrongState;
  // Length 0 is refused (Read returns 0 instead), and so is a length whose count could not fit the
  // int32_t result.
  if (!data || !length || length > kMaxTransfer) return kCryptBadArguments;
  // The buffer only grows and is reused across calls; the caller's data is never changed.
  if (write_buffer_.size() < length) {
    try {
      write_buffer_.resize(length);
    } catch (const std::bad_alloc&) {
      return kCryptIoError;
    }
  }
  cryptor_->Encrypt(data, write_buffer_.data(), length);
  const size_t written = provider_->Write(write_buffer_.data(), length);
  // A partial write returns the smaller count for the caller to compare; zero bytes is an I/O
  // error.
  if (written == 0) return kCryptIoError;
  return static_cast<int32_t>(written);
}

int32_t EncryptFileIOImpl::GetSize() {
  if (!open_) return kCryptWrongState;
  // The position is saved and restored around the seek to the end. Example: a headed file with a
  // 30-byte payload ends at 36, and 36 - 6 = 30; a failed seek returns its own code.
  const int32_t position = provider_->Tell();
  const int32_t sought = provider_->Seek(0, kSeekEnd);
  const int32_t size =
      sought == 0 ? provider_->Tell() - static_cast<int32_t>(data_offset_)
                  : sought;
  provider_->Seek(position, kSeekSet);
  return size;
}

int32_t EncryptFileIOImpl::Seek(int32_t offset) {
  if (!open_) return kCryptWrongState;
  // Offsets count from the payload: one before it would land in the header
  // (or before the file), and one past the largest position cannot be made.
  const int32_t data_offset = static_cast<int32_t>(data_offset_);
  // Example: with data_offset 6, Seek(8) moves the provider to 14, while Seek(INT32_MAX) is
  // refused because 2147483647 > 2147483641. Without a header only negative offsets are refused.
  if (offset < 0 || offset > INT32_MAX - data_offset) return kCryptBadArguments;
  return provider_->Seek(offset + data_offset, kSeekSet);
}

int32_t EncryptFileIOImpl::Tell() {
  if (!open_) return kCryptWrongState;
  // A negative provider result passes through; otherwise, e.g., 14 - 6 = 8.
  const int32_t position = provider_->Tell();
  if (position < 0) return position;
  return position - static_cast<int32_t>(data_offset_);
}

int32_t EncryptFileIOImpl::Read(uint8_t* buffer, size_t length) {
  if (!provider_ || !open_ || !cryptor_) return kCryptWrongState;
  if (!buffer) return kCryptBadArguments;
  if (!length) return 0;
  // An oversized length is capped, not refused.
  if (length > kMaxTransfer) length = kMaxTransfer;
  const size_t count = provider_->Read(buffer, length);
  if (count > 0) {
    cryptor_->Decrypt(buffer, buffer, count);
    return static_cast<int32_t>(count);
  }
  // No bytes: end of file gives 0, anything else kCryptIoError.
  return provider_->Eof() ? 0 : kCryptIoError;
}

int32_t EncryptFileIOImpl::Close() {
  int32_t result = kCryptOk;
  // A written file whose last bytes could not be flushed is no success.
  if (provider_ && provider_->Close() != 0 && open_ && mode_ == kOpenWrite)
    result = kCryptIoError;
  provider_.reset();
  open_ = false;
  return result;
}

std::unique_ptr<EncryptFileIO> CreateEncryptFileIO() {
  // With nothrow, null when out of memory.
  return std::unique_ptr<EncryptFileIO>(new (std::nothrow) EncryptFileIOImpl);
}

}  // namespace qzcrypto
