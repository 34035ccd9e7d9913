// Runs one crash-file upload against the fake object-storage services and
// prints what a caller can observe, for jov_upload_test.py.
//
//   jov_upload_probe task <file> <host> <cookie hex> <context hex>
//     runs the crash upload task; prints the upload client's messages as
//     they come, then "code=<n>" and one "result <key>=<hex value>" line per
//     result entry.
//   jov_upload_probe task_cancelled <file> <host> <cookie hex>
//     as "task", with a Cancel that comes after the task's last check and
//     before its upload task exists.
//   jov_upload_probe broken_body <size> <url> <cookie hex>
//     posts a body of <size> bytes whose stream fails half-way; prints
//     "code=<n>".
//   jov_upload_probe cancel_in_flight <size> <url> <cookie hex>
//     posts a body of <size> bytes and cancels the transfer from another
//     thread when a line comes on the standard input; prints "code=<n>" and
//     "cancel_to_return_ms=<n>".
//   jov_upload_probe archive <file> <host without scheme> <cookie hex>
//     runs the crash flow's upload step (with its retry); prints its log
//     records as "log <text>", then "uploaded=<0|1> resource=<hex>
//     exists=<0|1>".
// Text arguments are hex-encoded UTF-8, so any byte can be passed.

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <thread>

#include "base/logging.h"
#include "quillavera_crash_reporter/crash_data_upload.h"
#include "testing/probe_common/hex_text.h"
#include "upload/http_request_impl.h"
#include "upload/jov_upload/jov_streams.h"
#include "upload/jov_upload_params.h"
#include "upload/text_helpers.h"
#include "upload/valmora_crash_upload_task.h"

namespace {

bool PrintLogRecord(int, const char*, int, size_t message_start,
                    const std::string& record) {
  std::string text = record.substr(message_start);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  printf("log %s\n", text.c_str());
  fflush(stdout);
  return true;
}

// Cancelled by another thread just too late for the task's own checks:
// after the token came, before the upload task is made.
class LateCancelledTask : public valmora::ValmoraCrashUploadTask {
 public:
  using ValmoraCrashUploadTask::ValmoraCrashUploadTask;

 protected:
  jov_upload::IJovUploadTask* CreateUploadTask() override {
    Cancel();
    return ValmoraCrashUploadTask::CreateUploadTask();
  }
};

int RunTask(const std::wstring& file, const std::string& host,
            const std::string& cookie, const std::string& context,
            bool late_cancel) {
  JovUploadParams params;
  params.file_path = file;
  params.host = host;
  params.cookie = cookie;
  params.context = context;
  std::unique_ptr<valmora::ValmoraCrashUploadTask> task(
      late_cancel ? new LateCancelledTask(params, nullptr)
                  : new valmora::ValmoraCrashUploadTask(params, nullptr));
  jov_upload::StringMap result;
  const int32_t code = task->Run(result);
  printf("code=%d\n", code);
  for (const auto& entry : result)
    printf("result %s=%s\n", entry.first.c_str(),
           probe_text::BytesToHex(entry.second).c_str());
  return 0;
}

// Gives half of its bytes, then fails.
class BrokenStream : public jov_upload::JovDataStream {
 public:
  explicit BrokenStream(size_t size)
      : JovDataStream(std::string(size, 'b')), left_(size / 2) {}
  int64_t Read(void* buffer, uint64_t count) override {
    if (left_ == 0) return -1;
    const int64_t read =
        JovDataStream::Read(buffer, count < left_ ? count : left_);
    left_ -= static_cast<uint64_t>(read);
    return read;
  }

 private:
  uint64_t left_;
};

int RunBrokenBody(const char* size, const std::string& url) {
  BrokenStream body(static_cast<size_t>(atoi(size)));
  valmora::HttpRequestImpl request(url, "POST", jov_upload::StringMap(),
                                   &body);
  printf("code=%d\n", request.Perform());
  return 0;
}

int RunCancelInFlight(const char* size, const std::string& url) {
  jov_upload::JovDataStream body(std::string(atoi(size), 'c'));
  valmora::HttpRequestImpl request(url, "POST", jov_upload::StringMap(),
                                   &body);
  ULONGLONG cancelled_at = 0;
  std::thread canceller([&request, &cancelled_at] {
    char line[16];
    if (!fgets(line, sizeof(line), stdin)) return;
    cancelled_at = GetTickCount64();
    request.Cancel();
  });
  const int32_t code = request.Perform();
  const ULONGLONG returned_at = GetTickCount64();
  canceller.join();
  printf("code=%d\ncancel_to_return_ms=%lld\n", code,
         cancelled_at ? static_cast<long long>(returned_at - cancelled_at)
                      : -1LL);
  return 0;
}

int RunArchive(const std::wstring& file, const std::string& host,
               const std::string& cookie) {
  base::SetLogMessageHandler(&PrintLogRecord);
  CrashInfoParams params;
  params["host"] = host;
  const bool uploaded = UploadCrashArchive(file, Utf8ToWide(cookie), &params);
  const bool exists =
      GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
  printf("uploaded=%d resource=%s exists=%d\n", uploaded ? 1 : 0,
         probe_text::BytesToHex(params["resource"]).c_str(), exists ? 1 : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cookie;
  std::string context;
  if (argc < 5 || !probe_text::HexToBytes(argv[4], &cookie) ||
      (argc > 5 && !probe_text::HexToBytes(argv[5], &context))) {
    fprintf(stderr, "usage: jov_upload_probe task|archive <file> <host> "
                    "<cookie hex> [<context hex>]\n");
    return 2;
  }
  const std::wstring file = Utf8ToWide(argv[2]);
  const std::string mode = argv[1];
  int status = 2;
  if (mode == "task" || mode == "task_cancelled")
    status = RunTask(file, argv[3], cookie, context, mode == "task_cancelled");
  else if (mode == "archive") status = RunArchive(file, argv[3], cookie);
  else if (mode == "broken_body") status = RunBrokenBody(argv[2], argv[3]);
  else if (mode == "cancel_in_flight")
    status = RunCancelInFlight(argv[2], argv[3]);
  fflush(stdout);
  return status;
}
