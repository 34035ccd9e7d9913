// The BI files' records are whole lines; these compare and join them as such.
#ifndef QUILLAVERA_CRASH_REPORTER_BI_RECORD_LINES_H_
#define QUILLAVERA_CRASH_REPORTER_BI_RECORD_LINES_H_

#include <string>

// The lines of |newer| that |held| lacks, in |newer|'s order, each with its
// LF (a last line without one as it stands). Lines are counted, not merged:
// a record |newer| holds twice and |held| once is returned once.
std::string RecordsMissingFrom(const std::string& held,
                               const std::string& newer);

// |records| as they are appended to |held|: after an LF when |held| ends
// inside a line, so that no two records share one.
std::string RecordsJoining(const std::string& held, const std::string& records);

#endif  // QUILLAVERA_CRASH_REPORTER_BI_RECORD_LINES_H_
