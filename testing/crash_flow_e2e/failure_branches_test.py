"""The crash road's failure branches under Wine, each made to happen from
outside the reporter: the client application stand-in starts the real
reporter and crashes for real, against the fake object store and the fake
feedback service. Each shows that nothing of the crash (the dump, the crash
data archive, the BI records) is lost or written outside the data folder.

CTest runs one group a test, each in a Wine prefix of its own; by hand:
failure_branches_test.py ArchiveNameTakenTest (or another group's class).
"""

import io
import os
import shutil
import subprocess
import threading
import time
import zipfile

import qv_test_support as qv
import report_road_test as road
from crash_flow_test import (ARCHIVE_NAME, CONNECTED, SLOW, WAIT_RELEASED,
                             FlowTestCase, data_folder, setUpModule,
                             tearDownModule)
from fake_feedback_server import fake_feedback_server as fake
from jov_services import fake_jov_services as jov
from qzcrypto_tools import qzcrypto_format

SHELL_FOLDERS = ("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                 "Explorer\\User Shell Folders")
LOCAL_APP_DATA = "%USERPROFILE%\\AppData\\Local"
# The reporter's own wait lines show within moments; a bound only a missing
# line reaches.
LOG_WAIT_S = 60


def drive_c():
    return os.path.join(qv.PREFIX, "drive_c")


def read(path):
    with open(path, "rb") as f:
        return f.read()


class BranchTestCase(FlowTestCase):
    # The fakes as the report road's own tests serve them.
    serve = road.ReportRoadTest.serve
    serve_storage = road.ReportRoadTest.serve_storage

    def crash_renderer(self):
        """A renderer that registers and crashes; its crash is in hand."""
        renderer = self.start("--type=renderer", "--ptrackid=4", "--x")
        renderer.expect("registered")
        self.command(renderer, "crash")
        return renderer

    def expect_released(self, renderer):
        released = renderer.expect("crash_dump", timeout=SLOW)
        self.assertEqual(WAIT_RELEASED, released["wait_result"], released)

    def end_main(self, main):
        self.command(main, "exit")
        main.wait()
        ended = self.reporter_exit()
        self.assertEqual((True, 0), (ended["ended"], ended["code"]),
                         (ended, self.watch.stderr, main.stderr,
                          self.log()[-3000:]))

    @staticmethod
    def take_archive_names(folder):
        """Folders in |folder| take every name the crash data archive can
        get while the test runs; returns their names."""
        now = int(time.time())
        taken = ["crash_data_%d.zip" % t for t in range(now - 5, now + SLOW)]
        for name in taken:
            os.makedirs(os.path.join(folder, name))
        return taken

    def refuse_writes(self, path, refusal):
        """Makes |path| refuse writes until the test ends: "held" by another
        program that shares it for reading only, or "read-only"."""
        if refusal == "held":
            holder = qv.start([qv.program("file_holder.exe"), "--read-shared",
                               qv.windows_path(path)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            self.addCleanup(qv.kill_and_wait, holder)
            self.assertEqual(b"held", holder.stdout.readline().strip())
            return
        # Under Wine root writes through the read-only attribute; the
        # immutable flag refuses writes, renames and deletions to everyone.
        self.addCleanup(subprocess.run, ["chattr", "-i", path])
        if subprocess.run(["chattr", "+i", path]).returncode != 0:
            self.skipTest("no immutable files here")

    @staticmethod
    def reporter_pid(main):
        return main.events("reporter")[0]["pid"]

    def kill_reporter_once(self, main, predicate, what):
        """Once |predicate| holds, ends the reporter as a kill or a shutdown
        would, and the client stand-ins with it."""
        qv.wait_until(predicate, SLOW, what)
        killed = qv.run(["taskkill", "/f", "/pid",
                         str(self.reporter_pid(main))])
        self.assertEqual(0, killed.returncode, killed)
        self.reporter_exit()
        for program in self.programs:
            program.kill()

    def written_dump(self):
        """The one dump the crash server wrote, as the watcher saw it."""
        dumps = [n for n in self.watcher.seen if n.endswith(".dmp")]
        self.assertEqual(1, len(dumps), self.watcher.seen)
        return dumps[0]

    def posted_records(self, server):
        """The BI records of the one post the feedback service received."""
        self.assertEqual(1, len(server.requests), server.requests)
        _, data = road.multipart_files(server.requests[0])["crashInfo"]
        return road.records_of(zipfile.ZipFile(io.BytesIO(data)).read(
            "bilog.elog.backupde").decode("latin-1"))


class ArchiveNameTakenTest(BranchTestCase):
    def test_the_dump_stays_and_nothing_else_moves_into_the_dumps_folder(self):
        storage = self.serve_storage()
        server = self.serve()
        main = self.start_main()
        data = data_folder()
        taken = self.take_archive_names(data)
        for name in taken:
            with open(os.path.join(data, name, "keep.txt"), "wb") as f:
                f.write(b"not the reporter's")
        self.expect_released(self.crash_renderer())
        self.end_main(main)

        dump = self.written_dump()
        self.assertEqual([dump], [n for n in self.dumps() if n.endswith(".dmp")])
        self.assertEqual([], [n for n in self.dumps()
                              if n.startswith("crash_data_")])
        for name in taken:
            self.assertEqual(["keep.txt"], os.listdir(os.path.join(data, name)))
        self.assertEqual([], storage.requests)
        log = self.log()
        self.assertIn("Crash data archive not made: ", log)
        self.assertIn("Dump kept: ", log)
        # The report still goes out, and says the crash data did not.
        records = self.posted_records(server)
        self.assertEqual(["mobile_monitor", "crash"], [r[1] for r in records])
        self.assertEqual("Upload Failed", records[0][2]["resource"])


class NoAppDataTest(BranchTestCase):
    def setUp(self):
        super().setUp()
        # The reporter works in the client's working folder: one on drive C:
        # of the test's own, where a path built on "" would come to light,
        # as would one at the drive's root.
        self.working = os.path.join(drive_c(), "working")
        shutil.rmtree(self.working, ignore_errors=True)
        os.makedirs(self.working)
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(self.working)

    def set_local_app_data(self, value):
        result = qv.run(["reg", "add", SHELL_FOLDERS, "/v", "Local AppData",
                         "/t", "REG_EXPAND_SZ", "/d", value, "/f"])
        self.assertEqual(0, result.returncode, result)

    def test_a_lookup_failing_after_start_up_writes_nothing_and_keeps_the_dump(
            self):
        server = self.serve()
        main = self.start_main()
        renderer = self.start("--type=renderer", "--ptrackid=4", "--x")
        renderer.expect("registered")
        root = sorted(os.listdir(drive_c()))
        # The user's local application data moves away under the reporter.
        self.addCleanup(self.set_local_app_data, LOCAL_APP_DATA)
        self.set_local_app_data("C:\\moved-away\\AppData\\Local")
        self.command(renderer, "crash")
        self.expect_released(renderer)
        self.set_local_app_data(LOCAL_APP_DATA)
        self.end_main(main)

        self.assertEqual(root, sorted(os.listdir(drive_c())))
        self.assertEqual([], os.listdir(self.working))
        self.assertIn(self.written_dump(), self.dumps())
        self.assertIn("No local application data folder: crash not reported, "
                      "dump kept: ", self.log())
        self.assertEqual([], server.requests)


class UnsentBackupTest(BranchTestCase):
    def hold(self, path):
        """Holds |path| as the client holds its BI log; ends with release."""
        holder = qv.start([qv.program("file_holder.exe"),
                           qv.windows_path(path)],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(qv.kill_and_wait, holder)
        self.assertEqual(b"held", holder.stdout.readline().strip())
        return holder

    def test_records_of_an_unsent_backup_go_out_with_the_next_crash(self):
        # First run: the post fails, the records stay in the backup.
        self.serve(fake.Reply(status=500, body=b"oops"))
        main = self.start_main()
        self.expect_released(self.crash_renderer())
        self.end_main(main)
        backup = road.bi_backup()
        kept = qzcrypto_format.decrypt_file(backup)
        first = road.records_of(kept.decode("latin-1"))
        self.assertEqual(["mobile_monitor", "crash"], [r[1] for r in first])
        # Its archive held the records in plain text: gone with the post.
        self.assertFalse(os.path.exists(os.path.join(data_folder(), "BI.zip")))

        # Next run: the client holds the BI log, so start-up cannot hand the
        # backup over to it.
        holder = self.hold(os.path.join(data_folder(), "Log", "bilog.elog"))
        server = self.serve()
        main = self.start_main()
        self.assertEqual(kept, qzcrypto_format.decrypt_file(backup))
        self.expect_released(self.crash_renderer())
        records = self.posted_records(server)
        self.assertEqual(first, records[:2])
        self.assertEqual(["mobile_monitor", "crash"],
                         [r[1] for r in records[2:]])
        self.assertNotEqual(first, records[2:])
        # Delivered, all of them: the backup is gone.
        self.assertFalse(os.path.exists(backup))
        holder.stdin.close()
        holder.wait(timeout=60)
        self.end_main(main)


# Two records of an earlier run whose post failed, as its backup holds them.
EARLIER_RECORDS = (
    b'1700000000\x01mobile_monitor\x01{"searchTags": "earlier"}\n'
    b'1700000000\x01crash\x01{"searchTags": "earlier"}\n')


class RefusingBackupTest(BranchTestCase):
    """A backup left unsent that refuses the next crash's records: another
    program reads it, sharing it for reading only, or it is read-only."""

    def leave_refusing_backup(self, refusal):
        backup = road.bi_backup()
        os.makedirs(os.path.dirname(backup), exist_ok=True)
        with open(backup, "wb") as f:
            f.write(qzcrypto_format.encrypt(EARLIER_RECORDS))
        self.refuse_writes(backup, refusal)

    def crash_beside(self, refusal, reply):
        """A renderer crash while the backup refuses; the records posted
        first."""
        server = self.serve(reply)
        self.leave_refusing_backup(refusal)
        main = self.start_main()
        # Start-up could not hand the backup over to the BI log either.
        self.assertEqual(EARLIER_RECORDS,
                         qzcrypto_format.decrypt_file(road.bi_backup()))
        self.expect_released(self.crash_renderer())
        self.end_main(main)
        self.assertLessEqual(1, len(server.requests))
        _, data = road.multipart_files(server.requests[0])["crashInfo"]
        posted = zipfile.ZipFile(io.BytesIO(data)).read("bilog.elog.backupde")
        # The earlier run's records and this crash's.
        self.assertTrue(posted.startswith(EARLIER_RECORDS), posted)
        self.assertEqual(["mobile_monitor", "crash"] * 2,
                         [r[1] for r in road.records_of(
                             posted.decode("latin-1"))])
        # Nothing in plain text stays behind.
        log = os.path.join(data_folder(), "Log")
        self.assertEqual([], [n for n in os.listdir(log)
                              if n.startswith("bilog.elog.backupde")])
        self.assertFalse(os.path.exists(os.path.join(data_folder(), "BI.zip")))
        return server, posted

    def assert_posted_with_the_backup(self, refusal):
        server, _ = self.crash_beside(refusal, None)
        self.assertEqual(1, len(server.requests))

    def assert_kept_encrypted(self, refusal):
        server, posted = self.crash_beside(
            refusal, fake.Reply(status=500, body=b"oops"))
        self.assertEqual(2, len(server.requests))
        # Every record is on disk encrypted: in the backup, or in the BI
        # log that the next start hands the backup over to.
        self.assertEqual(sorted(posted.splitlines()), sorted(kept_encrypted()))

    def test_records_a_held_backup_refused_go_out_with_it(self):
        self.assert_posted_with_the_backup("held")

    def test_records_a_read_only_backup_refused_go_out_with_it(self):
        self.assert_posted_with_the_backup("read-only")

    def test_records_a_held_backup_refused_stay_encrypted(self):
        self.assert_kept_encrypted("held")

    def test_records_a_read_only_backup_refused_stay_encrypted(self):
        self.assert_kept_encrypted("read-only")


def kept_encrypted():
    """The lines the backup and the BI log decrypt to, together."""
    kept = b""
    for name in ("bilog.elog.backup", "bilog.elog"):
        path = os.path.join(data_folder(), "Log", name)
        if os.path.exists(path):
            kept += qzcrypto_format.decrypt_file(path)
    return kept.splitlines()


def files_holding(folder, texts):
    """The files under |folder| whose bytes hold one of |texts|."""
    found = []
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            if any(text in read(path) for text in texts):
                found.append(os.path.relpath(path, folder))
    return found


class RefusingPlainFileTest(BranchTestCase):
    """The plain BI file that an ended run left refuses the next crash's
    records: another program reads it, sharing it for reading only, or it
    is read-only. It holds the earlier run's records only."""

    def crash_beside(self, refusal, reply):
        """A renderer crash while the plain file refuses; returns the
        service, this crash's records as posted first, and all posted."""
        server = self.serve(reply)
        plain = road.bi_backup() + "de"
        os.makedirs(os.path.dirname(plain), exist_ok=True)
        with open(plain, "wb") as f:
            f.write(EARLIER_RECORDS)
        self.refuse_writes(plain, refusal)
        main = self.start_main()
        self.expect_released(self.crash_renderer())
        self.end_main(main)
        self.assertLessEqual(1, len(server.requests))
        _, data = road.multipart_files(server.requests[0])["crashInfo"]
        archive = zipfile.ZipFile(io.BytesIO(data))
        posted = archive.read(archive.namelist()[0])
        new = [line for line in posted.splitlines()
               if line not in EARLIER_RECORDS.splitlines()]
        # This crash's two records went out, beside the earlier ones.
        self.assertEqual([b"mobile_monitor", b"crash"],
                         [line.split(b"\x01")[1] for line in new], posted)
        # Nothing new in plain text: the refusing file is as it was, and no
        # other plain copy stays.
        self.assertEqual(EARLIER_RECORDS, read(plain))
        log = os.path.join(data_folder(), "Log")
        self.assertEqual(["bilog.elog.backupde"],
                         [n for n in os.listdir(log)
                          if n.startswith("bilog.elog.backupde")])
        self.assertFalse(os.path.exists(os.path.join(data_folder(), "BI.zip")))
        return server, new, posted

    def test_records_a_held_plain_file_refused_go_out(self):
        server, _, _ = self.crash_beside("held", None)
        self.assertEqual(1, len(server.requests))

    def test_records_a_read_only_plain_file_refused_stay_encrypted(self):
        server, new, posted = self.crash_beside(
            "read-only", fake.Reply(status=500, body=b"oops"))
        self.assertEqual(2, len(server.requests))
        kept = kept_encrypted()
        for line in posted.splitlines():
            self.assertIn(line, kept)


class KilledDuringBiPostTest(BranchTestCase):
    def test_a_restart_leaves_no_record_in_plain_text(self):
        # The post hangs, and the reporter is ended (a log-off, a kill) in it.
        server = self.serve(fake.Reply(mode="silent"))
        main = self.start_main()
        self.crash_renderer()
        self.kill_reporter_once(main, lambda: server.requests, "the BI post")
        _, data = road.multipart_files(server.requests[0])["crashInfo"]
        posted = zipfile.ZipFile(io.BytesIO(data)).read("bilog.elog.backupde")
        plain_texts = [b"\x01mobile_monitor\x01", b"\x01crash\x01"]
        # What the ended run left: its records in plain text.
        self.assertIn("Log/bilog.elog.backupde",
                      files_holding(data_folder(), plain_texts))

        main = self.start_main()
        self.assertEqual([], files_holding(data_folder(), plain_texts))
        # Every record posted is on disk once, encrypted: the backup, handed
        # over to the BI log at the start.
        self.assertEqual(sorted(posted.splitlines()), sorted(kept_encrypted()))
        self.end_main(main)


class StaleArchiveTest(BranchTestCase):
    def test_an_archive_left_by_an_ended_run_goes_into_the_dumps_folder(self):
        # Every part upload hangs, and the reporter is ended while uploading.
        storage = self.serve_storage(
            ("part:store1", jov.Fault("silent", times=-1)),
            ("part:store2", jov.Fault("silent", times=-1)))
        self.serve()
        main = self.start_main()
        self.crash_renderer()
        self.kill_reporter_once(main, lambda: storage.of("part:store1"),
                                "the archive's upload")
        data = data_folder()
        left = [n for n in os.listdir(data) if ARCHIVE_NAME.match(n)]
        self.assertEqual(1, len(left), os.listdir(data))
        archive = read(os.path.join(data, left[0]))
        dump = self.written_dump()
        # Left by a run ended while posting, and a folder that is no archive.
        with open(os.path.join(data, "BI.zip"), "wb") as f:
            f.write(b"PK plain records")
        os.makedirs(os.path.join(data, "crash_data_1.zip"))

        main = self.start_main()
        kept = os.path.join(data, "dumps", left[0])
        self.assertEqual(archive, read(kept))
        with zipfile.ZipFile(kept) as zf:
            self.assertIsNone(zf.testzip())
            self.assertIn(dump, zf.namelist())
        self.assertEqual([], [n for n in os.listdir(data)
                              if ARCHIVE_NAME.match(n)
                              and os.path.isfile(os.path.join(data, n))])
        self.assertTrue(os.path.isdir(os.path.join(data, "crash_data_1.zip")))
        self.assertFalse(os.path.exists(os.path.join(data, "BI.zip")))
        # The flow never reached its clean-up: the dump is still there too.
        self.assertIn(dump, self.dumps())
        self.end_main(main)


class ExitWaitTest(BranchTestCase):
    def start_late_flow(self):
        """A renderer's crash whose archive the store holds unanswered until
        the test releases it (at most 15 s, within the client's 20 s)."""
        self.release = threading.Event()
        self.addCleanup(self.release.set)
        storage = self.serve_storage(
            ("part:store1", jov.late(15, release=self.release)))
        server = self.serve()
        main = self.start_main()
        renderer = self.crash_renderer()
        qv.wait_until(lambda: storage.of("part:store1"), SLOW,
                      "the archive's upload")
        return storage, server, main, renderer

    def answer_once_the_exit_waits(self):
        self.wait_for_log("Waiting for the crash being handled",
                          timeout=LOG_WAIT_S)
        self.release.set()

    def assert_the_flow_ran_to_its_end(self, storage, server, renderer):
        self.expect_released(renderer)
        ended = self.reporter_exit()
        self.assertEqual((True, 0), (ended["ended"], ended["code"]))
        (_, key), = storage.objects
        self.assertIn("Crash data url: %s" % key, self.log())
        self.assertEqual(key, self.posted_records(server)[0][2]["resource"])
        self.assertNotIn(self.written_dump(), self.dumps())
        self.assertEqual([], [n for n in self.dumps() if ARCHIVE_NAME.match(n)])

    def test_the_main_exit_waits_for_the_flow(self):
        storage, server, main, renderer = self.start_late_flow()
        self.command(main, "exit")
        main.wait()
        self.answer_once_the_exit_waits()
        self.assert_the_flow_ran_to_its_end(storage, server, renderer)

    def test_the_message_loop_end_waits_for_the_flow(self):
        storage, server, main, renderer = self.start_late_flow()
        quit_result = qv.run([qv.program("post_quit.exe"),
                              str(self.reporter_pid(main))])
        self.assertEqual(0, quit_result.returncode, quit_result)
        self.answer_once_the_exit_waits()
        self.assert_the_flow_ran_to_its_end(storage, server, renderer)


class UnmovableArchiveTest(BranchTestCase):
    def test_an_unsent_archive_that_cannot_be_moved_keeps_the_dump(self):
        # The store refuses every token: the archive is not uploaded.
        storage = self.serve_storage(
            ("token", jov.reply(500, b"refused", times=-1)))
        server = self.serve()
        main = self.start_main()
        # The archive cannot be moved into the dumps folder.
        dumps = os.path.join(data_folder(), "dumps")
        taken = self.take_archive_names(dumps)
        self.expect_released(self.crash_renderer())
        self.end_main(main)

        self.assertTrue(storage.of("token"))
        self.assertEqual([], storage.parts())
        # The archive stays in the data folder, whole, with the dump in it;
        # the dump stays in the dumps folder.
        dump = self.written_dump()
        data = data_folder()
        left = [n for n in os.listdir(data) if ARCHIVE_NAME.match(n)]
        self.assertEqual(1, len(left), os.listdir(data))
        with zipfile.ZipFile(os.path.join(data, left[0])) as zf:
            self.assertIsNone(zf.testzip())
            self.assertIn(dump, zf.namelist())
        self.assertEqual([dump], [n for n in self.dumps()
                                  if n.endswith(".dmp")])
        for name in taken:
            self.assertEqual([], os.listdir(os.path.join(dumps, name)))
        log = self.log()
        self.assertIn("Crash data archive not moved to ", log)
        self.assertIn("Dump kept: ", log)
        records = self.posted_records(server)
        self.assertEqual("Upload Failed", records[0][2]["resource"])


class HeldLogLockTest(BranchTestCase):
    def test_a_renderer_crashing_inside_a_log_call_is_handled(self):
        """The crashing renderer holds the product log's mutex while it waits
        for its dump: the reporter logs on without it."""
        server = self.serve()
        main = self.start_main()
        renderer = self.start("--type=renderer", "--ptrackid=4", "--x")
        renderer.expect("registered")
        self.command(renderer, "hold_log")
        self.assertTrue(renderer.expect("log_held")["ok"])
        # The connect hook logs under the crash server's lock: the next
        # client is registered and announced all the same.
        other = self.start("--type=renderer", "--ptrackid=5", "--x")
        other_pid = other.expect("registered")["pid"]
        main.expect("notice", id=CONNECTED, data="%d_renderer" % other_pid)
        self.command(renderer, "crash")
        self.expect_released(renderer)
        records = self.posted_records(server)
        self.assertEqual(["mobile_monitor", "crash"], [r[1] for r in records])
        self.end_main(main)

        self.assertNotIn(self.written_dump(), self.dumps())
        # Written without the lock, the reporter's records are there whole.
        log = self.log()
        self.assertIn("Process crashed! type: renderer", log)
        for line in log.splitlines():
            self.assertRegex(line, r"^\[\d+:\d+:\d{4}/\d{6}:\d+:[A-Z_]+:"
                             r"[\w.]+\(\d+\)\] ")


if __name__ == "__main__":
    qv.main()
