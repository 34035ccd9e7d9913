/*
 * Tests the deflate compressor end to end: Compress runs DeflateEntry with an in-memory Source and
 * Sink behind its read and write callbacks, and zlib's raw inflate checks that each stream decodes
 * back to its input. The cases cover lengths around the window's slide points, exact bytes for
 * tiny inputs, the text guess, which matches are chosen (read back by SymbolReader), failed reads,
 * writes and level checks, and the in-memory output mode. Canary bytes after the output buffer
 * show whether anything past the given size changed.
 */
#include "zip/deflate.h"

#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support/deflate_inputs.h"

namespace zip {
namespace {

// The output buffer size handed to the compressor; WriteSink flags any write from that buffer
// longer than this.
constexpr uint32_t kOutSize = 16384;
// Filler placed after the output buffer; a run that changed any of these bytes wrote past its
// buffer.
constexpr uint8_t kCanary = 0xA5;
constexpr uint32_t kCanarySize = 256;

// Feeds the compressor from memory in reads of at most `chunk` bytes, and
// fails a chosen read.
struct Source {
  const Bytes* data = nullptr;
  size_t pos = 0;
  // The all-ones default caps no read, so each read returns as much as was asked.
  uint32_t chunk = 0xFFFFFFFFu;
  size_t fail_after = SIZE_MAX;  // a read starting at or past this fails
  // Reads made after the failing one; the read-failure test expects none.
  int reads_after_failure = 0;
  bool failed = false;
};

// Collects output and fails the write numbered `fail_at` (0-based).
struct Sink {
  Bytes out;
  int writes = 0;
  int fail_at = -1;
  int writes_after_failure = 0;
  bool failed = false;
  // Start of the output buffer, so WriteSink can tell writes from it apart from writes of caller
  // memory.
  const uint8_t* buffer = nullptr;
  bool buffered_write_too_big = false;
};

struct Io {
  Source source;
  Sink sink;
};

// Returns the smallest of the bytes left, the size asked, the chunk and the bytes before
// fail_after: with fail_after 1000 and reads of 4096, the first read gives 1000 bytes and the next
// fails, leaving input_size at 1000.
uint32_t ReadSource(void* context, uint8_t* buffer, uint32_t size) {
  Source& s = static_cast<Io*>(context)->source;
  // Counted before the failure check, so a read after the failure counts even though it fails
  // again.
  if (s.failed) s.reads_after_failure++;
  if (s.pos >= s.fail_after) {
    s.failed = true;
    return kDeflateReadError;
  }
  const size_t left = s.data->size() - s.pos;
  const uint32_t n = static_cast<uint32_t>(
      std::min<size_t>({left, size, s.chunk, s.fail_after - s.pos}));
  if (n) memcpy(buffer, s.data->data() + s.pos, n);
  s.pos += n;
  return n;
}

bool WriteSink(void* context, const uint8_t* data, uint32_t size) {
  Sink& s = static_cast<Io*>(context)->sink;
  if (s.failed) s.writes_after_failure++;
  // Only writes from the output buffer are size-checked; writes of caller memory may be any size.
  if (data == s.buffer && size > kOutSize) s.buffered_write_too_big = true;
  // Post-increment counts the failing write too, so after a failure writes is fail_at + 1 unless
  // another write came.
  if (s.writes++ == s.fail_at) {
    s.failed = true;
    return false;
  }
  s.out.insert(s.out.end(), data, data + size);
  return true;
}

struct Compressed {
  DeflateOutcome outcome;
  Io io;
  uint16_t internal_attr = 0;
  uint16_t flags = 0;
  bool canary_intact = true;
};

// setup runs before the sink's buffer pointer is set, so it can change the source and sink limits;
// the compressor gets kOutSize bytes of a longer buffer.
Compressed Compress(const Bytes& input, uint32_t chunk = 0xFFFFFFFFu,
             std::function<void(Io&)> setup = nullptr, int level = 8,
             uint16_t internal_attr = 0) {
  Compressed run;
  run.io.source.data = &input;
  run.io.source.chunk = chunk;
  if (setup) setup(run.io);
  Bytes buffer(kOutSize + kCanarySize, kCanary);
  run.io.sink.buffer = buffer.data();
  run.internal_attr = internal_attr;
  DeflateIo io;
  io.context = &run.io;
  io.read = ReadSource;
  io.write = WriteSink;
  run.outcome = DeflateEntry(io, buffer.data(), kOutSize, &run.internal_attr,
                             &run.flags, level);
  run.canary_intact = std::all_of(buffer.begin() + kOutSize, buffer.end(),
                                  [](uint8_t b) { return b == kCanary; });
  return run;
}

// zlib's raw inflate is the oracle.
bool Inflate(const Bytes& compressed, Bytes* out) {
  // Window bits of -15 select a raw deflate stream with no zlib header or trailer.
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  out->clear();
  z.next_in = const_cast<uint8_t*>(compressed.data());
  z.avail_in = static_cast<uInt>(compressed.size());
  uint8_t chunk[65536];
  int rc;
  do {
    z.next_out = chunk;
    z.avail_out = sizeof(chunk);
    rc = inflate(&z, Z_NO_FLUSH);
    out->insert(out->end(), chunk, chunk + (sizeof(chunk) - z.avail_out));
  } while (rc == Z_OK);
  // Whole only if the final block ended with no input left, so trailing bytes or a truncated
  // stream both fail.
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

// Checks a successful run: no error text, sizes matching the sink and the input, the canary
// intact, no oversized buffered write, the level-8 flags, and an exact inflated copy.
void ExpectRoundTrip(const Bytes& input, const Compressed& run) {
  ASSERT_EQ(run.outcome.status, DeflateStatus::kOk)
      << (run.outcome.error_text ? run.outcome.error_text : "");
  EXPECT_EQ(run.outcome.error_text, nullptr);
  EXPECT_EQ(run.outcome.compressed_size, run.io.sink.out.size());
  EXPECT_EQ(run.outcome.input_size, input.size());
  EXPECT_TRUE(run.canary_intact);
  EXPECT_FALSE(run.io.sink.buffered_write_too_big);
  EXPECT_EQ(run.flags, 2) << "level 8 marks the entry's flags";
  Bytes back;
  ASSERT_TRUE(Inflate(run.io.sink.out, &back));
  EXPECT_TRUE(back == input) << "inflated " << back.size() << " of "
                             << input.size();
}

struct RoundTripCase {
  const char* name;
  std::function<Bytes()> make;
  uint32_t chunk;
};

TEST(DeflateTest, EveryStreamInflatesToItsInput) {
  // One 3 MiB input whose prefixes serve the length cases.
  const Bytes mixed = MixedBytes(3 << 20, 7);
  auto slice = [&mixed](size_t n) {
    return [&mixed, n] { return Bytes(mixed.begin(), mixed.begin() + n); };
  };
  // Lengths sit on both sides of 258 (the longest match), 32768 (the window), 65274 (kSlideAt:
  // 32768 plus 32768 - 262) and 65536 (the window buffer); small chunks vary how input arrives.
  const std::vector<RoundTripCase> cases = {
      {"empty", [] { return Bytes(); }, 0xFFFFFFFFu},
      {"one byte", [] { return Bytes{'q'}; }, 0xFFFFFFFFu},
      {"100 random", [] { return RandomBytes(100, 1); }, 0xFFFFFFFFu},
      {"run of 258", [] { return Bytes(258, 'a'); }, 0xFFFFFFFFu},
      {"run of 259", [] { return Bytes(259, 'a'); }, 0xFFFFFFFFu},
      {"32767", slice(32767), 0xFFFFFFFFu},
      {"32768", slice(32768), 0xFFFFFFFFu},
      {"32769", slice(32769), 0xFFFFFFFFu},
      {"65273", slice(65273), 0xFFFFFFFFu},
      {"65274", slice(65274), 0xFFFFFFFFu},
      {"65275", slice(65275), 0xFFFFFFFFu},
      // Input ending here is all read before the window slides, so the
      // last searches run past the usual lookahead bound.
      {"65400", slice(65400), 0xFFFFFFFFu},
      {"65500", slice(65500), 0xFFFFFFFFu},
      {"65535", slice(65535), 0xFFFFFFFFu},
      {"65536", slice(65536), 0xFFFFFFFFu},
      {"65537", slice(65537), 0xFFFFFFFFu},
      {"65275 in reads of 1000", slice(65275), 1000},
      {"random 200 KiB", [] { return RandomBytes(200 << 10, 3); }, 0xFFFFFFFFu},
      {"run of 1 MiB", [] { return Bytes(1 << 20, 0); }, 0xFFFFFFFFu},
      {"mixed 3 MiB", slice(mixed.size()), 0xFFFFFFFFu},
      {"mixed 3 MiB in reads of 777", slice(mixed.size()), 777},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes input = c.make();
    const Compressed run = Compress(input, c.chunk);
    ExpectRoundTrip(input, run);
  }
}

// 0x03 0x00: bit 0 is BFINAL, bits 1 and 2 hold type 1 (fixed), then the 7 zero bits of code 256,
// padded to two bytes.
TEST(DeflateTest, ExactStreamsForTinyInputs) {
  // Empty input: one final fixed block holding only the end-of-block code.
  EXPECT_EQ(Compress(Bytes()).io.sink.out, (Bytes{0x03, 0x00}));

  // 100 random bytes cost more coded than stored: one final stored block.
  const Bytes random = RandomBytes(100, 1);
  // 0x01 is a final stored block padded to the byte; then LEN 100 as 0x64 0x00 and NLEN, its
  // complement 0xFF9B, both little-endian.
  Bytes stored = {0x01, 0x64, 0x00, 0x9B, 0xFF};
  stored.insert(stored.end(), random.begin(), random.end());
  EXPECT_EQ(Compress(random).io.sink.out, stored);
}

// A preset of 0xFFFF comes back 1 for 1100 bytes of repeated text and 0 for random bytes; a preset
// of 0 comes back 0.
TEST(DeflateTest, TextGuessOnlyWhenAskedFor) {
  const std::string text = "a plain text log line\n";
  Bytes lines;
  for (int i = 0; i < 50; ++i) lines.insert(lines.end(), text.begin(), text.end());
  EXPECT_EQ(Compress(lines, 0xFFFFFFFFu, nullptr, 8, 0xFFFF).internal_attr, 1);
  EXPECT_EQ(Compress(RandomBytes(3000, 5), 0xFFFFFFFFu, nullptr, 8, 0xFFFF)
                .internal_attr, 0);
  EXPECT_EQ(Compress(lines).internal_attr, 0) << "a preset 0 stays binary";
}

// A minimal raw inflater that records the matches of a stream, written from
// the stream format, to see which matches the compressor chose.
class SymbolReader {
 public:
  struct Match {
    uint32_t length;
    uint32_t distance;
  };

  explicit SymbolReader(const Bytes& in) : in_(in) {}

  // Decodes block after block until one has its final bit set; false for type 3, a symbol or
  // distance the stream cannot hold, or reading past the input's end.
  bool Read(Bytes* out, std::vector<Match>* matches) {
    bool last = false;
    while (!last) {
      last = Bits(1);
      const uint32_t type = Bits(2);
      if (type == 0) {
        // Stored blocks start on a byte boundary: bit 3 rounds up to 8, bit 8 stays.
        bit_ = (bit_ + 7) & ~size_t{7};
        const uint32_t len = Bits(16);
        Bits(16);
        for (uint32_t i = 0; i < len; ++i) out->push_back(static_cast<uint8_t>(Bits(8)));
      } else if (type == 1) {
        std::vector<int> lengths(288 + 30);
        // Fixed lengths: 8 bits for 0-143, 9 for 144-255, 7 for 256-279, 8 for 280-287; every
        // distance code is 5 bits.
        for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        for (int i = 288; i < 318; ++i) lengths[i] = 5;
        if (!Codes(Table(lengths, 0, 288), Table(lengths, 288, 30), out, matches)) return false;
      } else if (type == 2) {
        const uint32_t nlen = Bits(5) + 257, ndist = Bits(5) + 1, ncode = Bits(4) + 4;
        // Code-length code lengths arrive in this order; those past ncode stay 0.
        static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::vector<int> cl(19);
        for (uint32_t i = 0; i < ncode; ++i) cl[kOrder[i]] = Bits(3);
        const Huff clh = Table(cl, 0, 19);
        std::vector<int> lengths;
        while (lengths.size() < nlen + ndist) {
          const int sym = Decode(clh);
          if (sym < 16) {
            lengths.push_back(sym);
          } else if (sym == 16) {
            // Symbol 16 repeats the previous length 3 to 6 times, so one must come before it.
            if (lengths.empty()) return false;
            lengths.insert(lengths.end(), 3 + Bits(2), lengths.back());
          } else {
            lengths.insert(lengths.end(), sym == 17 ? 3 + Bits(3) : 11 + Bits(7), 0);
          }
        }
        if (!Codes(Table(lengths, 0, nlen), Table(lengths, nlen, ndist), out, matches)) return false;
      } else {
        return false;
      }
      // Bits reads missing bytes as zeros, so a truncated stream is caught here, after its block.
      if (bit_ > in_.size() * 8) return false;
    }
    return true;
  }

 private:
  struct Huff {
    std::vector<int> count, symbol;
  };

  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit_) {
      if (bit_ / 8 < in_.size()) v |= ((in_[bit_ / 8] >> (bit_ % 8)) & 1u) << i;
    }
    return v;
  }

  // Builds a canonical code table: count holds codes per length, with length 0 cleared so unused
  // symbols get none, and symbol lists symbols by length, then by index.
  static Huff Table(const std::vector<int>& lengths, size_t from, size_t n) {
    Huff h{std::vector<int>(16), {}};
    for (size_t i = 0; i < n; ++i) h.count[lengths[from + i]]++;
    h.count[0] = 0;
    for (int len = 1; len < 16; ++len) {
      for (size_t i = 0; i < n; ++i) {
        if (lengths[from + i] == len) h.symbol.push_back(static_cast<int>(i));
      }
    }
    return h;
  }

  // Reads bits most significant first; first is the first code of the current length. With symbols
  // 0, 1, 2 of lengths 1, 2, 2, bits 1 then 0: code 1 is not below 0 + 1, so index 1, first 2,
  // code 2; then 2 is below 2 + 2, giving symbol[1] = 1.
  int Decode(const Huff& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      code |= static_cast<int>(Bits(1));
      const int count = h.count[len];
      if (code - count < first) return h.symbol[index + (code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

  // Decodes literals and matches until code 256; false for a bad symbol or a distance reaching
  // before the output's start.
  bool Codes(const Huff& lit, const Huff& dist, Bytes* out, std::vector<Match>* matches) {
    static const uint16_t kLenBase[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                          35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const uint16_t kDistBase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                                           193, 257, 385, 513, 769, 1025, 1537, 2049, 3073,
                                           4097, 6145, 8193, 12289, 16385, 24577};
    for (;;) {
      const int sym = Decode(lit);
      if (sym < 0 || sym > 285) return false;
      if (sym < 256) {
        out->push_back(static_cast<uint8_t>(sym));
        continue;
      }
      if (sym == 256) return true;
      // Symbol 257 is length 3 with no extra bits; 285 is 258.
      const uint32_t len = kLenBase[sym - 257] + Bits(kLenExtra[sym - 257]);
      const int dsym = Decode(dist);
      if (dsym < 0 || dsym > 29) return false;
      // Distance codes 0-3 have no extra bits and code n past them has (n - 2) / 2: code 4 one
      // bit, code 29 thirteen.
      const uint32_t d = kDistBase[dsym] + Bits(dsym < 4 ? 0 : (dsym - 2) / 2);
      if (d > out->size()) return false;
      // Copies byte by byte so a distance shorter than the length repeats: distance 1, length 5
      // writes the last byte five times.
      for (uint32_t i = 0; i < len; ++i) out->push_back((*out)[out->size() - d]);
      matches->push_back({len, d});
    }
  }

  const Bytes& in_;
  size_t bit_ = 0;
};

// Each input must decode with a single match of length 3 at the given distance when it is 4096 or
// less, and with no match beyond that.
TEST(DeflateTest, ThreeByteMatchesFartherThan4096AreDropped) {
  const struct {
    uint32_t distance;
    bool used;
  } cases[] = {{4095, true}, {4096, true}, {4097, false}, {8000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    const Bytes input = OneThreeByteRepeat(c.distance);
    const Compressed run = Compress(input);
    ExpectRoundTrip(input, run);
    Bytes decoded;
    std::vector<SymbolReader::Match> matches;
    ASSERT_TRUE(SymbolReader(run.io.sink.out).Read(&decoded, &matches));
    ASSERT_EQ(decoded, input) << "the test's reader agrees with zlib";
    if (c.used) {
      ASSERT_EQ(matches.size(), 1u);
      EXPECT_EQ(matches[0].length, 3u);
      EXPECT_EQ(matches[0].distance, c.distance);
    } else {
      EXPECT_TRUE(matches.empty());
    }
  }
}

TEST(DeflateTest, MatchesReachBackAcrossTheSlide) {
  // Past the first slides, a 20000-byte random block repeated is found at
  // its distance.
  Bytes input = RandomBytes(20000, 9);
  input.insert(input.end(), input.begin(), input.end());
  // The 70000 random bytes exceed kSlideAt (65274), so the repeat lies past a slide; its second
  // copy starts 20000 bytes after the first.
  Bytes big = RandomBytes(70000, 10);
  big.insert(big.end(), input.begin(), input.end());
  const Compressed run = Compress(big);
  ExpectRoundTrip(big, run);
  Bytes decoded;
  std::vector<SymbolReader::Match> matches;
  ASSERT_TRUE(SymbolReader(run.io.sink.out).Read(&decoded, &matches));
  uint32_t longest_distance = 0;
  for (const auto& m : matches) longest_distance = std::max(longest_distance, m.distance);
  EXPECT_EQ(longest_distance, 20000u);
  // The input is 110000 bytes, so the output must be under 91000.
  EXPECT_LT(run.io.sink.out.size(), big.size() - 19000);
}

// Each case fails one write, then checks that none follows, that the input was not all read, and
// that the outcome counts only accepted bytes.
TEST(DeflateTest, FailedWriteStopsTheEntry) {
  const Bytes input = RandomBytes(4 << 20, 4);  // stored blocks: direct writes
  const Bytes text = MixedBytes(4 << 20, 5);    // coded blocks: buffered writes
  const struct {
    const char* name;
    const Bytes* input;
    int fail_at;
  } cases[] = {
      {"first write of stored data", &input, 0},
      {"a later write of stored data", &input, 7},
      {"first write of coded data", &text, 0},
      {"a later write of coded data", &text, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Compressed run = Compress(*c.input, 0xFFFFFFFFu,
                             [&c](Io& io) { io.sink.fail_at = c.fail_at; });
    EXPECT_EQ(run.outcome.status, DeflateStatus::kWriteError);
    EXPECT_EQ(run.io.sink.writes, c.fail_at + 1) << "nothing written after";
    EXPECT_EQ(run.outcome.compressed_size, run.io.sink.out.size());
    EXPECT_TRUE(run.canary_intact) << "wrote past the output buffer";
    EXPECT_LT(run.outcome.input_size, c.input->size()) << "kept compressing";
  }
}

TEST(DeflateTest, FailedReadFailsTheEntry) {
  const Bytes input = MixedBytes(1 << 20, 6);
  // Reads of 4096 bytes stop exactly at fail_after, so input_size must equal it; 0 fails the very
  // first read.
  for (size_t fail_after : {size_t{0}, size_t{1000}, size_t{300000}}) {
    SCOPED_TRACE(fail_after);
    const Compressed run = Compress(input, 4096, [fail_after](Io& io) {
      io.source.fail_after = fail_after;
    });
    EXPECT_EQ(run.outcome.status, DeflateStatus::kReadError);
    EXPECT_EQ(run.outcome.input_size, fail_after);
    EXPECT_EQ(run.io.source.reads_after_failure, 0);
    EXPECT_TRUE(run.canary_intact);
  }
}

// Levels 0 and 9 fail the level check before any write, leaving compressed_size 0.
TEST(DeflateTest, FailedInternalCheckEndsTheEntryAtOnce) {
  // Only levels 1 to 8 exist for this compressor.
  for (int level : {0, 9}) {
    SCOPED_TRACE(level);
    const Compressed run = Compress(MixedBytes(100000, 8), 0xFFFFFFFFu, nullptr, level);
    EXPECT_EQ(run.outcome.status, DeflateStatus::kInternalError);
    ASSERT_NE(run.outcome.error_text, nullptr);
    EXPECT_STREQ(run.outcome.error_text, "bad pack level");
    EXPECT_EQ(run.io.sink.writes, 0);
    EXPECT_EQ(run.outcome.compressed_size, 0u);
  }
}

// The in-memory mode builds the stream in the output buffer: the same
// bytes as the streamed mode, of which only full buffers of coded data go
// to the write callback (when there is one). What the buffer cannot hold
// fails the entry with the check's text.
struct InMemory {
  DeflateOutcome outcome;
  Bytes stream;  // what the callback took, then what the buffer holds
  int writes = 0;
  bool canary_intact = true;
};

// Runs DeflateEntry in the in-memory mode, then joins what the callback took and the buffered_size
// bytes left in the buffer into one stream.
InMemory CompressInMemory(const Bytes& input, uint32_t buffer_size,
                          bool with_write) {
  InMemory run;
  Io state;
  state.source.data = &input;
  Bytes buffer(buffer_size + kCanarySize, kCanary);
  DeflateIo io;
  io.context = &state;
  io.read = ReadSource;
  // Without a write callback the whole stream has to fit the buffer.
  io.write = with_write ? WriteSink : nullptr;
  uint16_t internal_attr = 0;
  uint16_t flags = 0;
  run.outcome = DeflateEntry(io, buffer.data(), buffer_size, &internal_attr,
                             &flags, kZipDeflateLevel, DeflateOutput::kInMemory);
  run.stream = state.sink.out;
  run.writes = state.sink.writes;
  const uint32_t held = std::min(run.outcome.buffered_size, buffer_size);
  run.stream.insert(run.stream.end(), buffer.begin(), buffer.begin() + held);
  run.canary_intact = std::all_of(buffer.begin() + buffer_size, buffer.end(),
                                  [](uint8_t b) { return b == kCanary; });
  return run;
}

TEST(DeflateTest, InMemoryModeGivesTheStreamedBytes) {
  // Log lines, coded well but not to nothing: many buffers' worth.
  Bytes lines;
  uint32_t seed = 1;
  while (lines.size() < (1 << 20)) {
    // A linear congruential step, wrapping modulo 2^32: seed >> 22 gives 0 to 1023 and seed %
    // 100000 up to five digits, so lines vary while sharing their text.
    seed = seed * 1103515245u + 12345u;
    const std::string line = "[0715/130406:INFO:flow.cc(" +
                             std::to_string(seed >> 22) + ")] step " +
                             std::to_string(seed % 100000) + "\r\n";
    lines.insert(lines.end(), line.begin(), line.end());
  }
  const Bytes random = RandomBytes(200 << 10, 9);
  const struct {
    const char* name;
    const Bytes input;
    uint32_t buffer_size;
    bool with_write;
  } cases[] = {
      {"empty", Bytes(), 16, false},
      {"one stored block", RandomBytes(100, 1), 128, false},
      {"coded blocks, the buffer holds them", lines, 1 << 20, false},
      {"coded blocks, full buffers to the callback", lines, 16384, true},
      {"stored blocks, the buffer holds them", random, 1 << 20, false},
      {"a mixture, the buffer holds it", MixedBytes(300000, 10), 1 << 20,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InMemory run = CompressInMemory(c.input, c.buffer_size, c.with_write);
    ASSERT_EQ(run.outcome.status, DeflateStatus::kOk)
        << (run.outcome.error_text ? run.outcome.error_text : "");
    EXPECT_TRUE(run.canary_intact);
    EXPECT_EQ(run.outcome.compressed_size, run.stream.size());
    EXPECT_EQ(run.outcome.input_size, c.input.size());
    // Compress uses level 8 and streamed output; the joined stream must match it byte for byte.
    EXPECT_TRUE(run.stream == Compress(c.input).io.sink.out)
        << "differs from the streamed bytes";
    Bytes back;
    ASSERT_TRUE(Inflate(run.stream, &back));
    EXPECT_TRUE(back == c.input);
    EXPECT_EQ(run.writes > 0, c.with_write) << run.writes << " writes";
  }
}

// Each case needs more room than the buffer has, so all end with the in-memory check's text.
TEST(DeflateTest, InMemoryModeFailsWhenTheBufferIsTooSmall) {
  Bytes lines;
  while (lines.size() < 300000) {
    const std::string line = "a log line " + std::to_string(lines.size());
    lines.insert(lines.end(), line.begin(), line.end());
  }
  const struct {
    const char* name;
    Bytes input;
    uint32_t buffer_size;
    bool with_write;
  } cases[] = {
      // A stored block goes into the buffer whole, callback or not.
      {"stored block larger than the buffer", RandomBytes(100000, 11), 16384,
       true},
      {"stored block past the room left", RandomBytes(100, 1), 64, false},
      {"coded data with nowhere to flush", lines, 1024, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InMemory run = CompressInMemory(c.input, c.buffer_size, c.with_write);
    EXPECT_EQ(run.outcome.status, DeflateStatus::kInternalError);
    ASSERT_NE(run.outcome.error_text, nullptr);
    EXPECT_STREQ(run.outcome.error_text,
                 "output buffer too small for in-memory compression");
    EXPECT_TRUE(run.canary_intact) << "wrote past the output buffer";
    // Only inputs longer than 65536 bytes are required to stop before their end.
    if (c.input.size() > 65536) {
      EXPECT_LT(run.outcome.input_size, c.input.size()) << "kept compressing";
    }
  }
}

TEST(DeflateTest, FastLevelsInflateToo) {
  const Bytes input = MixedBytes(300000, 12);
  for (int level = 1; level <= 7; ++level) {
    SCOPED_TRACE(level);
    const Compressed run = Compress(input, 0xFFFFFFFFu, nullptr, level);
    ASSERT_EQ(run.outcome.status, DeflateStatus::kOk);
    Bytes back;
    ASSERT_TRUE(Inflate(run.io.sink.out, &back));
    EXPECT_TRUE(back == input);
    // Levels 1 and 2 give flags 4, levels 3 to 7 give 0, and level 8 gives 2 in ExpectRoundTrip.
    EXPECT_EQ(run.flags, level < 3 ? 4 : 0);
  }
}

}  // namespace
}  // namespace zip
