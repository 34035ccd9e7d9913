/*
 * Opens a zip archive through an ArchiveSource, finds the end record by scanning back from the
 * end, and copies each central-directory record into entries_, which every later call works from.
 * Describing an entry re-reads its local header and checks it against the central record.
 * Extraction streams the entry's bytes through an EntryDataReader held in open_entry_, and only
 * one entry is open at a time. A memory extraction keeps open_entry_ across calls; any later
 * describe or unzip call abandons it and records the entry in partly_unzipped_. extracted_ sums
 * the bytes delivered, and that sum is compared with extraction_limit_ before each entry is
 * opened.
 */
#include "zip/zip_reader.h"

#include <string.h>

#include <algorithm>

#include "zip/entry_data_reader.h"
#include "zip/entry_format.h"
#include "zip/entry_name.h"
#include "zip/extract_path.h"

namespace zip {
namespace {

// Record signatures are compared with Read32 of a record's first four bytes, so each is the
// little-endian value of those bytes.
const uint32_t kEndSignature = 0x06054B50;
const uint32_t kCentralSignature = 0x02014B50;
const uint32_t kLocalSignature = 0x04034B50;
// Header id of the extra-field block whose times SetUnixTimes reads.
const uint16_t kUnixTimesId = 0x5455;  // "UT"
// The end record with the longest comment it can carry still opens.
const uint64_t kMaxEndSearch = 0xFFFF + kEndRecordSize;
// Four bytes more than the step, the length of a signature, so consecutive reads overlap by that
// much.
const size_t kEndSearchRead = 1028;
const size_t kEndSearchStep = 1024;
// Size of the buffer CopyEntryTo reads and writes per round.
const size_t kCopyPiece = 16384;
// FILETIME count of 100-nanosecond ticks at the Unix epoch; Unix seconds are added to it at
// 10,000,000 ticks each.
const int64_t kUnixEpochTicks = 116444736000000000LL;

// Little-endian: bytes 0x34, 0x12 give 0x1234. Callers must already have checked that the bytes
// lie inside their buffer.
uint16_t Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Read32(const uint8_t* p) {
  // The top byte is widened to uint32_t before the shift, so a high bit of 1 is not shifted into
  // an int's sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Splits the 64-bit tick count into FILETIME's low and high 32-bit halves.
FILETIME FileTimeFromTicks(int64_t ticks) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return time;
}

FILETIME UtcFromUnixSeconds(uint32_t seconds) {
  // The LL constant makes the multiply 64-bit; 1 second becomes the epoch count plus 10,000,000
  // ticks.
  return FileTimeFromTicks(kUnixEpochTicks + seconds * 10000000LL);
}

// Maps an entry's external attribute word to Windows flags: FILE_ATTRIBUTE_NORMAL is always
// present, and each tested bit adds one flag. The directory flag comes from either of two bits.
uint32_t WindowsAttributes(uint32_t external) {
  uint32_t attributes = FILE_ATTRIBUTE_NORMAL;
  if ((external & 0x40000000u) || (external & 0x10)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (external & 0x20) attributes |= FILE_ATTRIBUTE_ARCHIVE;
  if (external & 0x02) attributes |= FILE_ATTRIBUTE_HIDDEN;
  // Read-only when the owner-write bit is clear or the low bit is set, so a word with neither set
  // reads as read-only.
  if (!(external & kUnixOwnerWrite) || (external & 0x01))
    attributes |= FILE_ATTRIBUTE_READONLY;
  if (external & 0x04) attributes |= FILE_ATTRIBUTE_SYSTEM;
  return attributes;
}

// The local times the DOS stamp means, and the same in UTC.
void SetDosTimes(uint32_t stamp, EntryInfo* info) {
  // A stamp that DosDateTimeToFileTime rejects leaves all the times zero rather than partly
  // filled.
  FILETIME local = {};
  if (!DosDateTimeToFileTime(static_cast<WORD>(stamp >> 16),
                             static_cast<WORD>(stamp), &local)) {
    local = FILETIME();
  }
  FILETIME utc = {};
  if (!LocalFileTimeToFileTime(&local, &utc)) utc = FILETIME();
  // All three times start as the one DOS stamp; SetUnixTimes may later replace some of them.
  info->accessed = info->created = info->modified = local;
  info->utc_accessed = info->utc_created = info->utc_modified = utc;
}

void SetUnixTime(uint32_t seconds, FILETIME* local, FILETIME* utc) {
  *utc = UtcFromUnixSeconds(seconds);
  // If the local conversion fails, the local time is the UTC time unchanged.
  if (!FileTimeToLocalFileTime(utc, local)) *local = *utc;
}

// The "UT" block's times, each read only when it lies inside the block, and
// the block only when it lies inside the extra field.
void SetUnixTimes(const std::vector<uint8_t>& extra, EntryInfo* info) {
  size_t at = 0;
  // Each block is a 2-byte id, a 2-byte body size and the body, and the loop needs a full 4-byte
  // header left. at never passes extra.size(), because a block whose body would overrun ends the
  // walk.
  while (extra.size() - at >= 4) {
    const uint16_t id = Read16(&extra[at]);
    const size_t size = Read16(&extra[at + 2]);
    const size_t body = at + 4;
    if (size > extra.size() - body) return;
    // Only the first UT block with a body is used; a UT block of size 0 is skipped like any other
    // block.
    if (id == kUnixTimesId && size >= 1) {
      const uint8_t flags = extra[body];
      FILETIME* locals[] = {&info->modified, &info->accessed, &info->created};
      FILETIME* utcs[] = {&info->utc_modified, &info->utc_accessed,
                          &info->utc_created};
      // field counts bytes past the flags byte. With flags 6, bit 0 is clear, so the modification
      // time keeps its DOS value; the access time is read at body+1 and the creation time at
      // body+5. A time whose 4 bytes would not fit stops the reading and keeps the times already
      // set.
      size_t field = 1;
      for (int i = 0; i < 3; ++i) {
        if (!(flags & (1 << i))) continue;
        if (size - field < 4) return;
        SetUnixTime(Read32(&extra[body + field]), locals[i], utcs[i]);
        field += 4;
      }
      return;
    }
    at = body + size;
  }
}

bool AsciiEqual(const std::wstring& a, const std::wstring& b,
                bool ignore_case) {
  // Different lengths never match. With ignore_case, only a-z are lowered by 32 to A-Z, so L"é"
  // and L"É" still differ.
  if (a.size() != b.size()) return false;
  if (!ignore_case) return a == b;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'a' && x <= L'z') x -= 32;
    if (y >= L'a' && y <= L'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

std::wstring WideFrom(const std::string& text, UINT code_page) {
  // The first call only measures. A conversion that fails or yields nothing returns an empty
  // string, and so does empty input.
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(code_page, 0, text.data(),
                                         static_cast<int>(text.size()),
                                         nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(length, L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()),
                      &wide[0], length);
  return wide;
}

size_t LastSeparator(const std::wstring& path) {
  // Both separators count, so L"x/y\\z" gives 3.
  return path.find_last_of(L"/\\");
}

}  // namespace

// Fields copied from one central-directory record; local_offset is as stored, before
// offset_correction_ is added.
struct ZipReader::CentralEntry {
  uint16_t flags;
  uint16_t method;
  uint32_t dos_timestamp;
  uint32_t crc;
  uint32_t compressed_size;
  uint32_t uncompressed_size;
  uint32_t external_attributes;
  uint32_t local_offset;
  std::string name;
};

// The entry being extracted, paired with the reader that streams its data from the source.
class ZipReader::OpenEntry {
 public:
  OpenEntry(int index, ArchiveSource* source, const EntryData& data)
      : index(index), reader(source, data) {}
  int index;
  EntryDataReader reader;
};

ZipReader::ZipReader() = default;
ZipReader::~ZipReader() = default;

int ZipReader::entry_count() const {
  return static_cast<int>(entries_.size());
}

ZipResult ZipReader::Open(const void* target, uint32_t length,
                          ZipSourceKind kind, const wchar_t* base_folder) {
  // opened_ is set before any check, so even a failed Open makes every later Open on this reader
  // return kZipNotInitialised.
  if (opened_) return kZipNotInitialised;
  opened_ = true;
  if (base_folder && *base_folder) {
    base_folder_ = base_folder;
  } else {
    wchar_t current[MAX_PATH] = {};
    const DWORD got = GetCurrentDirectoryW(MAX_PATH, current);
    // A current folder that does not fit MAX_PATH is refused rather than truncated.
    if (got == 0 || got >= MAX_PATH) return kZipBadArguments;
    base_folder_ = current;
  }
  // A trailing separator is added so relative targets can be appended directly; the length check
  // comes after it.
  if (base_folder_.back() != L'\\' && base_folder_.back() != L'/')
    base_folder_ += L'\\';
  if (base_folder_.size() > MAX_PATH) return kZipBadArguments;

  ZipResult result = kZipOk;
  switch (kind) {
    case kZipHandle:
      result = source_.OpenHandle(const_cast<void*>(target));
      break;
    case kZipFileName:
      result = source_.OpenFile(static_cast<const wchar_t*>(target));
      break;
    case kZipMemory:
      if (!target) return kZipBadArguments;
      source_.OpenMemory(target, length);
      break;
    default:
      return kZipBadArguments;
  }
  // After the source opens, the end record and then the directory must both be found for Open to
  // succeed.
  if (result != kZipOk) return result;
  uint64_t end_position = 0;
  result = FindEndRecord(&end_position);
  if (result != kZipOk) return result;
  return ReadDirectory(end_position);
}

// Searches back from the end in overlapping reads, so that a signature
// split between two reads is still seen.
ZipResult ZipReader::FindEndRecord(uint64_t* position) {
  const uint64_t size = source_.size();
  // An archive smaller than one end record cannot hold one.
  if (size < kEndRecordSize) return kZipCorrupt;
  const uint64_t max_back = std::min(size, kMaxEndSearch);
  uint8_t buffer[kEndSearchRead];
  uint64_t back = 4;
  // back starts at 4, so the first pass covers the last 1028 bytes. Example, a 3000-byte archive:
  // max_back is 3000, and the windows start at 1972, 948 and then 0, each 1028 bytes long, so
  // neighbouring windows share at least four bytes.
  while (back < max_back) {
    back = std::min(back + kEndSearchStep, max_back);
    const uint64_t start = size - back;
    const size_t length =
        static_cast<size_t>(std::min<uint64_t>(kEndSearchRead, size - start));
    if (!source_.ReadAt(start, buffer, length)) return kZipReadFailed;
    // i counts down from length-4, the last offset where four bytes fit, so the signature nearest
    // the end is taken first; a whole end record must also fit inside the source from there.
    for (size_t i = length - 4 + 1; i-- > 0;) {
      if (Read32(buffer + i) == kEndSignature &&
          source_.Contains(start + i, kEndRecordSize)) {
        *position = start + i;
        return kZipOk;
      }
    }
  }
  return kZipCorrupt;
}

ZipResult ZipReader::ReadDirectory(uint64_t end_position) {
  uint8_t end[kEndRecordSize];
  if (!source_.ReadAt(end_position, end, sizeof(end))) return kZipReadFailed;
  const uint16_t disk = Read16(end + 4);
  const uint16_t directory_disk = Read16(end + 6);
  const uint16_t disk_entries = Read16(end + 8);
  const uint16_t entries = Read16(end + 10);
  const uint32_t directory_size = Read32(end + 12);
  const uint32_t directory_offset = Read32(end + 16);
  // Only single-disk archives are read: both disk numbers must be 0, and the entries on this disk
  // must equal the total.
  if (disk != 0 || directory_disk != 0 || disk_entries != entries)
    return kZipCorrupt;
  const uint64_t directory_end =
      static_cast<uint64_t>(directory_offset) + directory_size;
  // The directory must end at or before the end record.
  if (directory_end > end_position) return kZipCorrupt;
  // Bytes before the archive (a self-extractor's stub) shift every offset.
  offset_correction_ = end_position - directory_end;
  std::vector<uint8_t> directory(directory_size);
  if (!source_.ReadAt(directory_offset + offset_correction_, directory.data(),
                      directory.size())) {
    return kZipReadFailed;
  }
  size_t at = 0;
  entries_.reserve(entries);
  for (uint16_t i = 0; i < entries; ++i) {
    // Each record's fixed part must fit in what is left of the directory, and then its name, extra
    // field and comment must fit too. at never exceeds the directory size, so the subtractions
    // cannot wrap.
    if (directory.size() - at < kCentralRecordSize) return kZipCorrupt;
    const uint8_t* record = &directory[at];
    if (Read32(record) != kCentralSignature) return kZipCorrupt;
    const size_t name_length = Read16(record + 28);
    const size_t variable =
        name_length + Read16(record + 30) + Read16(record + 32);
    if (directory.size() - at - kCentralRecordSize < variable)
      return kZipCorrupt;
    CentralEntry entry;
    entry.flags = Read16(record + 8);
    entry.method = Read16(record + 10);
    // Packed with the date in the high half and the time in the low half, the order in which
    // SetDosTimes splits it.
    entry.dos_timestamp = (Read16(record + 14) << 16) | Read16(record + 12);
    entry.crc = Read32(record + 16);
    entry.compressed_size = Read32(record + 20);
    entry.uncompressed_size = Read32(record + 24);
    entry.external_attributes = Read32(record + 38);
    entry.local_offset = Read32(record + 42);
    entry.name.assign(reinterpret_cast<const char*>(record) + kCentralRecordSize,
                      name_length);
    entries_.push_back(entry);
    // Skips the fixed part, name, extra field and comment to reach the next record.
    at += kCentralRecordSize + variable;
  }
  return kZipOk;
}

ZipResult ZipReader::Describe(int index, EntryInfo* info) {
  // -1 is valid. Describing ends any memory extraction in progress before anything else happens.
  if (index < -1 || index >= entry_count()) return kZipBadArguments;
  AbandonOpenEntry();
  if (index == -1) {
    *info = EntryInfo();
    info->index = entry_count();
    return kZipOk;
  }
  // cached_ holds only the last entry described successfully; a failing describe leaves the
  // previous cache in place.
  if (cached_ && cached_->index == index) {
    *info = *cached_;
    return kZipOk;
  }
  uint64_t data_position = 0;
  const ZipResult result = DescribeUncached(index, info, &data_position);
  if (result == kZipOk) cached_.reset(new EntryInfo(*info));
  return result;
}

ZipResult ZipReader::DescribeUncached(int index, EntryInfo* info,
                                      uint64_t* data_position) {
  // Re-reads the local header on each call and checks it against the central record; it also
  // yields the offset where the entry's data starts.
  const CentralEntry& entry = entries_[index];
  const uint64_t local = entry.local_offset + offset_correction_;
  uint8_t header[kLocalHeaderSize];
  if (!source_.Contains(local, sizeof(header))) return kZipCorrupt;
  if (!source_.ReadAt(local, header, sizeof(header))) return kZipReadFailed;
  const uint16_t local_flags = Read16(header + 6);
  const uint16_t method = Read16(header + 8);
  const size_t name_length = Read16(header + 26);
  const size_t extra_length = Read16(header + 28);
  // Only stored and deflated entries pass, and the local method and name length must agree with
  // the central record.
  if (Read32(header) != kLocalSignature || method != entry.method ||
      (method != kMethodStored && method != kMethodDeflated) ||
      name_length != entry.name.size()) {
    return kZipCorrupt;
  }
  // CRC and sizes are compared only when neither header sets the data-descriptor flag, since the
  // local fields may then not hold them.
  if (!((entry.flags | local_flags) & kFlagDataDescriptor) &&
      (Read32(header + 14) != entry.crc ||
       Read32(header + 18) != entry.compressed_size ||
       Read32(header + 22) != entry.uncompressed_size)) {
    return kZipCorrupt;
  }
  // The data follows the local extra field, whose length may differ from the central one. Both the
  // extra field and the compressed data must lie inside the source.
  const uint64_t extra_position = local + kLocalHeaderSize + name_length;
  *data_position = extra_position + extra_length;
  if (!source_.Contains(extra_position, extra_length) ||
      !source_.Contains(*data_position, entry.compressed_size)) {
    return kZipCorrupt;
  }
  std::vector<uint8_t> extra(extra_length);
  if (!source_.ReadAt(extra_position, extra.data(), extra.size()))
    return kZipReadFailed;

  *info = EntryInfo();
  info->index = index;
  // The name comes from the central record, cut to kMaxEntryNameLength bytes.
  info->name = entry.name.substr(0, kMaxEntryNameLength);
  info->utf8_name = (entry.flags & kFlagUtf8Name) != 0;
  info->attributes = WindowsAttributes(entry.external_attributes);
  info->compressed_size = static_cast<int32_t>(entry.compressed_size);
  info->uncompressed_size = static_cast<int32_t>(entry.uncompressed_size);
  // DOS times are set first, so the UT-block times replace only the fields they carry.
  SetDosTimes(entry.dos_timestamp, info);
  SetUnixTimes(extra, info);
  return kZipOk;
}

ZipResult ZipReader::Find(const std::wstring& name, bool ignore_case,
                          int* index) {
  *index = -1;
  for (int i = 0; i < entry_count(); ++i) {
    const CentralEntry& entry = entries_[i];
    // Names are compared after conversion to wide text, so a name flagged as UTF-8 matches its
    // Unicode form.
    const std::wstring stored =
        NameFromStored(entry.name, (entry.flags & kFlagUtf8Name) != 0);
    if (AsciiEqual(stored, name, ignore_case)) {
      *index = i;
      return kZipOk;
    }
  }
  return kZipNotFound;
}

bool ZipReader::FitsExtractionLimit(int index) const {
  // Compared as remaining room so nothing wraps. With a limit of 2500 and 2000 extracted, a
  // 1000-byte entry gives 1000 > 500 and is refused. The check weighs the stated size, while
  // extracted_ counts the bytes actually read.
  return extracted_ <= extraction_limit_ &&
         entries_[index].uncompressed_size <= extraction_limit_ - extracted_;
}

ZipResult ZipReader::OpenEntryData(int index) {
  // The limit is tested before the local header is even read.
  if (!FitsExtractionLimit(index)) return kZipExtractionLimit;
  EntryInfo info;
  EntryData data;
  // The cache is bypassed because the data position is needed.
  const ZipResult result = DescribeUncached(index, &info, &data.position);
  if (result != kZipOk) return result;
  const CentralEntry& entry = entries_[index];
  data.compressed_size = entry.compressed_size;
  data.uncompressed_size = entry.uncompressed_size;
  data.method = entry.method;
  data.crc = entry.crc;
  // Replaces any entry still open.
  open_entry_.reset(new OpenEntry(index, &source_, data));
  // If the reader cannot start, the entry is dropped and kZipNoMemory is returned.
  if (!open_entry_->reader.Start()) {
    open_entry_.reset();
    return kZipNoMemory;
  }
  return kZipOk;
}

int64_t ZipReader::ReadOpenEntry(uint8_t* out, size_t length) {
  // Needs an open entry. Only positive counts, which are bytes delivered, add to extracted_.
  const int64_t got = open_entry_->reader.Read(out, length);
  if (got > 0) extracted_ += static_cast<uint64_t>(got);
  return got;
}

void ZipReader::CloseEntry() { open_entry_.reset(); }

// An entry stays open between calls only after a memory extraction gave
// some of its bytes: a caller that goes on reading it must not be handed
// its first bytes again as if they were the next ones.
void ZipReader::AbandonOpenEntry() {
  if (!open_entry_) return;
  // Recorded so that the next memory call for this entry reports it instead of restarting without
  // notice.
  partly_unzipped_.insert(open_entry_->index);
  CloseEntry();
}

ZipResult ZipReader::UnzipToMemory(int index, void* buffer, uint32_t length) {
  if (index < 0 || index >= entry_count() || !buffer || length == 0)
    return kZipBadArguments;
  // A call for the entry already open continues its stream; otherwise any other open entry is
  // abandoned first.
  if (!open_entry_ || open_entry_->index != index) {
    AbandonOpenEntry();
    // A partly unzipped entry is reported once and removed from the set, so the following call
    // opens it afresh.
    if (partly_unzipped_.erase(index)) return kZipPartlyUnzipped;
    const ZipResult result = OpenEntryData(index);
    if (result != kZipOk) return result;
  }
  const int64_t got = ReadOpenEntry(static_cast<uint8_t*>(buffer), length);
  if (got < 0) {
    CloseEntry();
    return kZipFlateError;
  }
  // The entry stays open while bytes come. Example, 8 bytes read 3 at a time: three kZipMoreData
  // results (3, 3, 2), then a call that reads 0 and closes the entry.
  if (got > 0) return kZipMoreData;
  const bool complete = open_entry_->reader.Complete();
  CloseEntry();
  // A zero read ends the entry, and Complete then decides between kZipOk and kZipCorrupt.
  return complete ? kZipOk : kZipCorrupt;
}

ZipResult ZipReader::UnzipToHandle(int index, HANDLE target) {
  AbandonOpenEntry();
  if (index < 0 || index >= entry_count()) return kZipBadArguments;
  EntryInfo info;
  const ZipResult result = Describe(index, &info);
  if (result != kZipOk) return result;
  // A folder entry succeeds without writing to the handle, which stays open for the caller.
  if (info.is_folder()) return kZipOk;
  return CopyEntryTo(index, target);
}

ZipResult ZipReader::UnzipToFile(int index, const std::wstring& target,
                                 UINT code_page) {
  AbandonOpenEntry();
  if (index < 0 || index >= entry_count()) return kZipBadArguments;
  EntryInfo info;
  ZipResult result = Describe(index, &info);
  if (result != kZipOk) return result;
  // A hostile name is refused even when the caller chose a safe target:
  // callers commonly pass the entry's own name.
  const std::wstring own_name =
      WideFrom(info.name, info.utf8_name ? CP_UTF8 : code_page);
  // An own name that IsContainedRelativePath rejects gives kZipCorrupt, while a rejected target
  // gives kZipBadArguments.
  if (!IsContainedRelativePath(own_name)) return kZipCorrupt;
  if (info.is_folder()) {
    // A folder entry uses only its own name, and target is ignored.
    return CreateFolderChain(base_folder_, own_name) ? kZipOk : kZipOpenFailed;
  }
  if (!IsContainedRelativePath(target)) return kZipBadArguments;
  // Refused before the file is made: no empty file is left behind.
  if (!FitsExtractionLimit(index)) return kZipExtractionLimit;
  // The folders named before target's last separator are made first; a target without a separator
  // goes straight under the base folder.
  const size_t separator = LastSeparator(target);
  if (separator != std::wstring::npos &&
      !CreateFolderChain(base_folder_, target.substr(0, separator))) {
    return kZipOpenFailed;
  }
  const std::wstring path = base_folder_ + target;
  // CREATE_ALWAYS replaces an existing file, and the entry's attributes are applied without the
  // directory flag.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS,
                            info.attributes & ~FILE_ATTRIBUTE_DIRECTORY,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return kZipOpenFailed;
  // The handle is closed whatever CopyEntryTo returns; a failed copy leaves the file in place.
  result = CopyEntryTo(index, file);
  CloseHandle(file);
  return result;
}

ZipResult ZipReader::CopyEntryTo(int index, HANDLE target) {
  EntryInfo info;
  // Describe is called here mainly for the times to set. UnzipToHandle and UnzipToFile have just
  // cached this entry, so its header is not re-read.
  ZipResult result = Describe(index, &info);
  if (result != kZipOk) return result;
  result = OpenEntryData(index);
  if (result != kZipOk) return result;
  std::vector<uint8_t> piece(kCopyPiece);
  bool failed = false;
  for (;;) {
    const int64_t got = ReadOpenEntry(piece.data(), piece.size());
    // A negative read ends the loop as a failure, and a zero read as the end of the data.
    if (got < 0) failed = true;
    if (got <= 0) break;
    DWORD written = 0;
    // A short write counts as a failure.
    if (!WriteFile(target, piece.data(), static_cast<DWORD>(got), &written,
                   nullptr) ||
        written != got) {
      failed = true;
      break;
    }
  }
  // Times are set only on a disk file, and only when every write succeeded.
  if (!failed && GetFileType(target) == FILE_TYPE_DISK)
    SetFileTime(target, &info.utc_created, &info.utc_accessed,
                &info.utc_modified);
  // Any failure here, including a CRC or length mismatch found by Complete, gives kZipWriteFailed.
  // Errors from opening the entry, such as the limit, have already been returned unchanged.
  const bool complete = !failed && open_entry_->reader.Complete();
  CloseEntry();
  return complete ? kZipOk : kZipWriteFailed;
}

}  // namespace zip
