/*
 * Tests the client registry, each test on a fresh ReporterState. One test checks connect results,
 * the choice of main pid and track-id overwrite. Another checks the unread-client path. A table of
 * scenarios replays connects and then exits in order, checking each exit's action and the role it
 * reports.
 */
#include "quillavera_crash_reporter/process_registry.h"

#include <vector>

#include "gtest/gtest.h"

namespace {



TEST(ProcessRegistryTest, ConnectsNotifyForEveryRoleButMain) {
  ReporterState state;
  EXPECT_FALSE(RegisterClientProcess(&state, 10, L"main", L"0"));
  EXPECT_TRUE(RegisterClientProcess(&state, 11, L"renderer", L"7"));
  // An empty role is not "main".
  EXPECT_TRUE(RegisterClientProcess(&state, 12, L"", L"0"));
  EXPECT_FALSE(RegisterClientProcess(&state, 13, L"main", L"0"));
  // Pids 10 and 13 both connect as "main", but main_pid is set only while it is zero, so it stays
  // 10.
  EXPECT_EQ(10u, state.main_pid);  // the first main stays
  EXPECT_EQ(L"7", state.track_ids[11]);
  ASSERT_EQ(4u, state.client_processes.size());
  // Entries keep connect order: index 1 is the second connect, pid 11.
  EXPECT_EQ(11u, state.client_processes[1].pid);
  EXPECT_EQ(L"renderer", state.client_processes[1].type);
  // A reconnecting pid is listed again and its track id overwritten.
  EXPECT_TRUE(RegisterClientProcess(&state, 11, L"renderer", L"8"));
  // Four earlier entries plus the reconnect make five, because a repeated pid is appended rather
  // than merged.
  EXPECT_EQ(5u, state.client_processes.size());
  EXPECT_EQ(L"8", state.track_ids[11]);
}

TEST(ProcessRegistryTest, AnUnreadClientIsListedWithNoRole) {
  ReporterState state;
  // Seeding a track id first shows that the unread path overwrites it with "0".
  state.track_ids[20] = L"5";  // an earlier connect of the same pid
  RegisterUnreadClientProcess(&state, 20);
  EXPECT_EQ(0u, state.main_pid);
  EXPECT_EQ(L"0", state.track_ids[20]);
  ASSERT_EQ(1u, state.client_processes.size());
  EXPECT_EQ(20u, state.client_processes[0].pid);
  EXPECT_EQ(L"", state.client_processes[0].type);
}

// Each row: clients connected in order (a null role: one whose role could
// not be read), then exits in order with the expected action and role of
// each.
struct Exit {
  uint32_t pid;
  ClientExitAction action;
  const wchar_t* type;
};
struct Scenario {
  const char* name;
  std::vector<std::pair<uint32_t, const wchar_t*>> connects;
  std::vector<Exit> exits;
};

TEST(ProcessRegistryTest, ExitScenarios) {
  // In the "main exits" row, pid 1 ends the reporter though pids 2 and 3 remain, because it equals
  // main_pid. In the "second main" row, pid 2 has the "main" role but is not main_pid, so it
  // returns CLIENT_EXIT_NOTHING.
  const Scenario scenarios[] = {
      {"renderer leaves, then main ends the reporter",
       {{1, L"main"}, {2, L"renderer"}},
       {{2, CLIENT_EXIT_NOTIFY, L"renderer"}, {1, CLIENT_EXIT_END_REPORTER, L"main"}}},
      {"main exits while others remain",
       {{1, L"main"}, {2, L"renderer"}, {3, L"gpu"}},
       {{1, CLIENT_EXIT_END_REPORTER, L"main"}}},
      {"second main exits quietly, first main ends",
       {{1, L"main"}, {2, L"main"}, {3, L"renderer"}},
       {{2, CLIENT_EXIT_NOTHING, L"main"}, {1, CLIENT_EXIT_END_REPORTER, L"main"}}},
      {"last client ends the reporter whatever its role",
       {{5, L"renderer"}, {6, L"gpu"}},
       {{5, CLIENT_EXIT_NOTIFY, L"renderer"}, {6, CLIENT_EXIT_END_REPORTER, L"gpu"}}},
      {"empty role leaves quietly",
       {{1, L"main"}, {2, L""}, {3, L"renderer"}},
       {{2, CLIENT_EXIT_NOTHING, L""}}},
      {"unknown pid with others listed does nothing",
       {{1, L"main"}, {2, L"renderer"}},
       {{9, CLIENT_EXIT_NOTHING, L""}, {2, CLIENT_EXIT_NOTIFY, L"renderer"}}},
      {"unknown pid with an empty list ends the reporter",
       {},
       {{9, CLIENT_EXIT_END_REPORTER, L""}}},
      {"an unread client leaves quietly and the later main is main",
       {{2, L"renderer"}, {3, nullptr}, {1, L"main"}},
       {{3, CLIENT_EXIT_NOTHING, L""}, {1, CLIENT_EXIT_END_REPORTER, L"main"}}},
      {"an unread client leaving last ends the reporter",
       {{2, L"renderer"}, {3, nullptr}},
       {{2, CLIENT_EXIT_NOTIFY, L"renderer"}, {3, CLIENT_EXIT_END_REPORTER, L""}}},
      {"a pid listed twice leaves one entry at a time",
       {{1, L"main"}, {2, L"renderer"}, {2, L"renderer"}},
       {{2, CLIENT_EXIT_NOTIFY, L"renderer"}, {2, CLIENT_EXIT_NOTIFY, L"renderer"},
        {1, CLIENT_EXIT_END_REPORTER, L"main"}}},
  };
  for (const Scenario& s : scenarios) {
    ReporterState state;
    for (const auto& connect : s.connects) {
      // A null role selects the unread-client path. Every named role registers with track id "0",
      // which no exit check reads.
      if (connect.second) {
        RegisterClientProcess(&state, connect.first, connect.second, L"0");
      } else {
        RegisterUnreadClientProcess(&state, connect.first);
      }
    }
    for (const Exit& exit : s.exits) {
      // Seeding "stale" shows that UnregisterClientProcess clears |type| even for an unlisted pid,
      // as the unknown-pid rows expect an empty role.
      std::wstring type = L"stale";
      EXPECT_EQ(exit.action, UnregisterClientProcess(&state, exit.pid, &type))
          << s.name << ", pid " << exit.pid;
      // The expected role is a wide C string compared against a std::wstring, so the comparison is
      // by content, not by pointer.
      EXPECT_EQ(exit.type, type) << s.name << ", pid " << exit.pid;
    }
  }
}

}  // namespace
