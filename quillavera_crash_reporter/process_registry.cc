/*
 * Tracks clients in a caller-supplied ReporterState. Each connect appends an entry and sets the
 * pid's track id. An exit removes the first matching entry, then picks an action from the list
 * that remains, the recorded main pid and the role.
 */
#include "quillavera_crash_reporter/process_registry.h"

namespace {

const wchar_t kMainType[] = L"main";

}  // namespace

bool RegisterClientProcess(ReporterState* state, uint32_t pid,
                           const std::wstring& type,
                           const std::wstring& track_id) {
  state->track_ids[pid] = track_id;
  ProcessEntry entry;
  entry.pid = pid;
  entry.type = type;
  state->client_processes.push_back(entry);
  if (type != kMainType) return true;
  // A later "main" leaves main_pid at the first one's pid, so its own exit returns
  // CLIENT_EXIT_NOTHING.
  if (state->main_pid == 0) state->main_pid = pid;
  return false;
}

void RegisterUnreadClientProcess(ReporterState* state, uint32_t pid) {
  state->track_ids[pid] = L"0";
  ProcessEntry entry;
  entry.pid = pid;
  state->client_processes.push_back(entry);
}

ClientExitAction UnregisterClientProcess(ReporterState* state, uint32_t pid,
                                         std::wstring* type) {
  type->clear();
  std::vector<ProcessEntry>& clients = state->client_processes;
  for (auto it = clients.begin(); it != clients.end(); ++it) {
    if (it->pid != pid) continue;
    *type = it->type;
    clients.erase(it);
    break;
  }
  // The empty check runs whether or not an entry was removed, so an unknown pid on an empty list
  // still ends the reporter.
  if (clients.empty() || pid == state->main_pid)
    return CLIENT_EXIT_END_REPORTER;
  if (type->empty() || *type == kMainType) return CLIENT_EXIT_NOTHING;
  return CLIENT_EXIT_NOTIFY;
}
