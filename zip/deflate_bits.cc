/*
 * Moves bytes out of the bit writer: it resets the writer for an entry, hands the output buffer to
 * the write callback, pads pending bits to a byte boundary and writes stored blocks. bytes_written
 * counts only bytes the callback accepted.
 */
#include "zip/deflate_bits.h"

namespace zip {
namespace deflate_internal {

void BitsInit(DeflateState& s, uint8_t* buffer, uint32_t size,
              DeflateOutput output) {
  s.out = buffer;
  s.out_size = size;
  s.fill = 0;
  s.in_memory = output == DeflateOutput::kInMemory;
  s.bit_buffer = 0;
  s.bit_count = 0;
  s.bytes_written = 0;
}

void FlushOutput(DeflateState& s) {
  const uint32_t size = s.fill;
  s.fill = 0;
  if (size == 0 || Stopped(s)) return;
  if (!s.io->write) {
    FailCheck(s, kInMemoryTooSmall);
    return;
  }
  if (!s.io->write(s.io->context, s.out, size)) {
    s.status = DeflateStatus::kWriteError;
    return;
  }
  s.bytes_written += size;
}

void AlignToByte(DeflateState& s) {
  while (s.bit_count > 0) {
    if (s.fill == s.out_size) FlushOutput(s);
    s.out[s.fill++] = static_cast<uint8_t>(s.bit_buffer);
    s.bit_buffer >>= 8;
    // Clamping handles the last partial byte: 13 pending bits give one full byte, then a byte with
    // 5 real bits and 3 zero bits.
    s.bit_count = s.bit_count > 8 ? s.bit_count - 8 : 0;
  }
  s.bit_buffer = 0;
  if (!s.in_memory) FlushOutput(s);
}

void WriteStoredBytes(DeflateState& s, const uint8_t* data, uint32_t len) {
  AlignToByte(s);  // streamed, leaves the buffer empty
  const uint8_t header[4] = {
      static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8),
      static_cast<uint8_t>(~len), static_cast<uint8_t>(~len >> 8)};
  if (s.in_memory) {
    if (Stopped(s)) return;
    // Widened to 64 bits so that 4 + len cannot wrap when len is near 2^32.
    if (s.out_size - s.fill < uint64_t{4} + len) {
      FailCheck(s, kInMemoryTooSmall);
      return;
    }
    memcpy(s.out + s.fill, header, 4);
    if (len) memcpy(s.out + s.fill + 4, data, len);
    s.fill += 4 + len;
    return;
  }
  // AlignToByte has just flushed the buffer, so fill is zero here.
  memcpy(s.out, header, 4);
  s.fill = 4;
  FlushOutput(s);
  if (len == 0 || Stopped(s)) return;
  if (!s.io->write(s.io->context, data, len)) {
    s.status = DeflateStatus::kWriteError;
    return;
  }
  s.bytes_written += len;
}

}  // namespace deflate_internal
}  // namespace zip
