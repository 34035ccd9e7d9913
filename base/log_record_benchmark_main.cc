// Measures how fast records reach the log file, and what the log's
// machine-wide mutex costs, and prints one line per case:
//   bench row=log_records case=<name> records=<n> records_per_s=<x> us_per_record=<x>
// Cases: both mutexes free (the usual road); the log's mutex held by another
// thread, as a client stuck in a log call would hold it (its one bounded wait
// is paid before the timing starts); both held, so records go out with no
// mutex at all. Each figure is the median of several runs. Run an optimised
// build.

#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/logging.h"
#include "testing/test_support/mutex_holder.h"

namespace {

const int kRecordsPerRun = 20000;
const int kRuns = 5;

double Seconds(const LARGE_INTEGER& start, const LARGE_INTEGER& end) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(end.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

double RecordsPerSecond() {
  LARGE_INTEGER start;
  LARGE_INTEGER end;
  QueryPerformanceCounter(&start);
  for (int i = 0; i < kRecordsPerRun; ++i)
    LOG(INFO) << "benchmark record " << i << " of a typical length for the log";
  QueryPerformanceCounter(&end);
  return kRecordsPerRun / Seconds(start, end);
}

double MedianRecordsPerSecond() {
  std::vector<double> rates;
  for (int run = 0; run < kRuns; ++run) rates.push_back(RecordsPerSecond());
  std::sort(rates.begin(), rates.end());
  return rates[rates.size() / 2];
}

void PrintRow(const char* name, double rate) {
  printf(
      "bench row=log_records case=%s records=%d records_per_s=%.0f "
      "us_per_record=%.2f\n",
      name, kRecordsPerRun, rate, 1e6 / rate);
  fflush(stdout);
}

}  // namespace

int main() {
  wchar_t temp[MAX_PATH];
  if (!GetTempPathW(MAX_PATH, temp)) return 1;
  const std::wstring path =
      std::wstring(temp) + L"log_record_benchmark_" +
      std::to_wstring(GetCurrentProcessId()) + L".log";
  base::LoggingSettings settings;
  settings.log_file = path.c_str();
  settings.delete_old = base::DELETE_OLD_LOG_FILE;
  if (!base::InitLogging(settings)) return 1;
  base::SetLogItems(true, true, true, true);

  std::wstring mutex_name = path;
  std::replace(mutex_name.begin(), mutex_name.end(), L'\\', L'/');
  mutex_name = L"Global\\" + mutex_name;

  LOG(INFO) << "warm-up";
  PrintRow("mutexes_free", MedianRecordsPerSecond());
  {
    MutexHolder log_mutex(mutex_name);
    if (!log_mutex.held()) return 1;
    LOG(INFO) << "pays the one bounded wait";
    PrintRow("log_mutex_held", MedianRecordsPerSecond());
    MutexHolder write_mutex(mutex_name + L"/write");
    if (!write_mutex.held()) return 1;
    LOG(INFO) << "pays the write mutex's one bounded wait";
    PrintRow("both_held", MedianRecordsPerSecond());
  }
  base::CloseLogFile();
  DeleteFileW(path.c_str());
  return 0;
}
