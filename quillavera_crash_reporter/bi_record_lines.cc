/*
 * Compares BI texts as counted sets of LF-ended lines. SplitLines cuts a text after each LF.
 * RecordsMissingFrom counts the held lines and spends one count for each matching newer line.
 * RecordsJoining adds the LF that a held text may lack before more lines follow it.
 */
#include "quillavera_crash_reporter/bi_record_lines.h"

#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

}  // namespace

std::string RecordsMissingFrom(const std::string& held,
                               const std::string& newer) {
  std::map<std::string, int> counts;
  for (const std::string& line : SplitLines(held)) {
    // The held text's last line may lack its LF and still be the record.
    ++counts[line.back() == '\n' ? line : line + '\n'];
  }
  std::string missing;
  for (const std::string& line : SplitLines(newer)) {
    int& count = counts[line.back() == '\n' ? line : line + '\n'];
    // For held "a\n" and newer "a\na\n", the first "a\n" spends the only count and the second is
    // returned as missing.
    if (count > 0) {
      --count;
    } else {
      missing += line;
    }
  }
  return missing;
}

std::string RecordsJoining(const std::string& held, const std::string& records) {
  return (held.empty() || held.back() == '\n' ? "" : "\n") + records;
}
