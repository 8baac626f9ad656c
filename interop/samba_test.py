#!/usr/bin/python3
"""samba_test: the README's Samba share block, served by Debian's smbd on
127.0.0.1 from a private configuration and state directory, with impacket's
SMB2/3 client as a node on another machine. The block is read from the
README itself, so that what the sysop copies is what was tried.

Checked, both ways:
- smbd takes the block without a warning, a node may open a file for
  writing through it, and is granted neither an oplock nor a lease;
- a node's SMB lock is a kernel lock on exactly its bytes, which tarvelin and
  bbsdata wait for, saying so, and go on once it is released;
- the node's locks, reads and writes are refused over bytes the library
  holds (strict locking): all of them over an exclusive lock, writes and
  exclusive locks over a shared one;
- a record that the node rewrites in two writes under its lock is never read
  half old and half new by our programs, and no change of ours to it is lost.

Run by `make test-samba` as root (smbd needs it), once the default build
exists:

    samba_test.py BUILD_DIR README

Every wait is bounded, and the whole run gives up after RUN_LIMIT seconds;
smbd, the programs and the lock holders are started and stopped by their
process ids, whatever the outcome.
"""

import itertools
import os
import pwd
import random
import secrets
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from impacket import nt_errors, smb3
from impacket import smb3structs as smb2

RUN_LIMIT = 180
START_LIMIT = 15      # for smbd to listen
PROGRAM_LIMIT = 30    # for one run of ours
NOTICE_WITHIN = 10    # for the wait notice, which comes after a second
SMB_TIMEOUT = 10      # for one SMB request

# Where USERS.DAT and WHOSON.DAT keep what the checks change; the setup
# compares them with what bbsdata lists before any test relies on them.
USER_SIZE = 1024
CITY_AT = 220
STATE_AT = 251
NODE_SIZE = 4096
LOCK_NOTICE = "Waiting: part of {} is locked by another program"

# Anything smbd says about its configuration that means a line of the
# block did not take effect.
CONFIGURATION_WARNINGS = ("found in service section", "Unknown parameter", "Ignoring unknown")

build_dir = ""
readme_path = ""
server = None
children = []  # processes of ours still to be stopped, by pid
serial = itertools.count()  # names each run's files, never twice


def log(text):
    print("samba_test: " + text, file=sys.stderr, flush=True)


def stop_process(proc, grace=5):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(grace)
    if proc in children:
        children.remove(proc)


def start_process(argv, **kwargs):
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, **kwargs)
    children.append(proc)
    return proc


# -- smbd ------------------------------------------------------------------

def readme_share_block(text):
    """The sections of the indented block after the README's **Samba**
    paragraph: {section: [(name, value)]}, in order."""
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("**Samba**"))
    sections, current, seen = {}, None, False
    for line in lines[start + 1:]:
        if line.startswith("    "):
            seen = True
            entry = line.strip()
            if not entry or entry.startswith(("#", ";")):
                continue
            if entry.startswith("["):
                current = entry.strip("[]")
                sections[current] = []
            else:
                name, _, value = entry.partition("=")
                sections[current].append((name.strip(), value.strip()))
        elif seen and line.strip():
            break
    return sections


def process_start_time(pid):
    """The kernel's start time of pid (to tell it from a later process under
    the same id), or None once it is gone or a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return None if fields[0] == "Z" else fields[19]


def descendants(pid):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents.setdefault(int(f.read().rsplit(")", 1)[1].split()[1]), []).append(
                        int(entry))
            except OSError:
                pass
    found, todo = [], [pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return [(p, process_start_time(p)) for p in found]


class SambaServer:
    """smbd on 127.0.0.1 and a free port, with the README's block as its one
    share and every file of its own under root."""

    def __init__(self, root, share_dir):
        self.root = root
        self.share_dir = share_dir
        self.state = os.path.join(root, "samba")
        self.conf = os.path.join(self.state, "smb.conf")
        self.user = pwd.getpwuid(os.geteuid()).pw_name
        self.password = secrets.token_hex(12)
        self.port = 0
        self.proc = None
        self.sections = readme_share_block(open(readme_path, encoding="utf-8").read())
        shares = [name for name in self.sections if name != "global"]
        if len(shares) != 1:
            raise RuntimeError(f"the README's Samba block has shares {shares}, not one")
        self.share = shares[0]

    def private_globals(self):
        s = self.state
        return [
            ("server role", "standalone server"),
            ("interfaces", "127.0.0.1"),
            ("bind interfaces only", "yes"),
            ("smb ports", str(self.port)),
            ("disable netbios", "yes"),
            ("private dir", f"{s}/private"),
            ("lock directory", f"{s}/lock"),
            ("state directory", f"{s}/state"),
            ("cache directory", f"{s}/cache"),
            ("pid directory", f"{s}/pid"),
            ("ncalrpc dir", f"{s}/ncalrpc"),
            ("binddns dir", f"{s}/binddns"),
            ("usershare path", ""),
            ("log file", f"{s}/log.%m"),
            ("passdb backend", f"tdbsam:{s}/private/passdb.tdb"),
            ("load printers", "no"),
            ("printcap name", "/dev/null"),
            ("disable spoolss", "yes"),
        ]

    def write_configuration(self):
        share = self.sections[self.share]
        if not any(name == "path" for name, _ in share):
            raise RuntimeError("the README's Samba block has no path")
        share = [(n, self.share_dir if n == "path" else v) for n, v in share]
        text = "[global]\n"
        for name, value in self.private_globals() + self.sections.get("global", []):
            text += f"   {name} = {value}\n"
        text += f"\n[{self.share}]\n"
        for name, value in share:
            text += f"   {name} = {value}\n"
        with open(self.conf, "w") as f:
            f.write(text)

    def start(self):
        for d in ("private", "lock", "state", "cache", "pid", "ncalrpc", "binddns"):
            os.makedirs(os.path.join(self.state, d), exist_ok=True)
        # A port another program takes between our look and smbd's bind ends
        # smbd at once: try another.
        for _ in range(3):
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", 0))
                self.port = probe.getsockname()[1]
            self.write_configuration()
            if self.proc is None:
                subprocess.run(["smbpasswd", "-c", self.conf, "-s", "-a", self.user],
                               input=f"{self.password}\n{self.password}\n", text=True,
                               capture_output=True, timeout=PROGRAM_LIMIT, check=True)
            self.log = open(os.path.join(self.state, "smbd.out"), "w")
            # In a session of its own: on its way out smbd signals its whole
            # process group, which would otherwise be this test's and make's.
            self.proc = start_process(
                ["smbd", "--foreground", "--no-process-group", "-s", self.conf, "-d", "1",
                 "--debug-stdout"], stdout=self.log, stderr=subprocess.STDOUT,
                start_new_session=True)
            if self.await_listening():
                return
            self.stop()
        raise RuntimeError("smbd did not listen on 127.0.0.1:\n" + self.output())

    def await_listening(self):
        deadline = time.monotonic() + START_LIMIT
        while time.monotonic() < deadline and self.proc.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.05)
        return False

    def output(self):
        try:
            return open(os.path.join(self.state, "smbd.out")).read()
        except OSError:
            return ""

    def stop(self):
        """smbd by its id, then whatever it forked (one process per client
        and its helpers), each by its id and only while it is still the
        process that smbd started."""
        if self.proc is None:
            return
        forked = descendants(self.proc.pid)
        stop_process(self.proc)
        for pid, started in forked:
            for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
                if started is None or process_start_time(pid) != started:
                    break
                os.kill(pid, sig)
                deadline = time.monotonic() + grace
                while time.monotonic() < deadline and process_start_time(pid) == started:
                    time.sleep(0.02)
        self.log.close()


# -- the remote node ---------------------------------------------------------

class RemoteNode:
    """A node on another machine: impacket's SMB2/3 client on the share. Its
    requests answer with the NT status rather than raising, so that a test
    can say which one it expected."""

    def __init__(self):
        self.smb = smb3.SMB3("127.0.0.1", "127.0.0.1", sess_port=server.port,
                             timeout=SMB_TIMEOUT)
        self.smb.login(server.user, server.password)
        self.tree = self.smb.connectTree(server.share)
        self.last_answer = None
        receive = self.smb.recvSMB

        def keep_answer(packet_id):
            self.last_answer = receive(packet_id)
            return self.last_answer
        # create() keeps no more of its answer than the file id.
        self.smb.recvSMB = keep_answer

    def open(self, dos_path, oplock=smb2.SMB2_OPLOCK_LEVEL_NONE, contexts=None):
        """The file id and the oplock level granted."""
        fid = self.smb.create(
            self.tree, dos_path, smb2.FILE_READ_DATA | smb2.FILE_WRITE_DATA,
            smb2.FILE_SHARE_READ | smb2.FILE_SHARE_WRITE, smb2.FILE_NON_DIRECTORY_FILE,
            smb2.FILE_OPEN, 0, oplockLevel=oplock, createContexts=contexts)
        return fid, smb2.SMB2Create_Response(self.last_answer["Data"])["OplockLevel"]

    def close(self, fid):
        self.smb.close(self.tree, fid)

    def lock(self, fid, offset, length, flags):
        # impacket's own lock() joins the elements as str, which Python 3
        # refuses: the request is built here from its structures.
        packet = self.smb.SMB_PACKET()
        packet["Command"] = smb2.SMB2_LOCK
        packet["TreeID"] = self.tree
        request = smb2.SMB2Lock()
        request["FileID"] = fid
        request["LockCount"] = 1
        request["LockSequence"] = 0
        request["Locks"] = struct.pack("<QQLL", offset, length, flags, 0)
        packet["Data"] = request
        return self.smb.recvSMB(self.smb.sendSMB(packet))["Status"]

    def try_lock(self, fid, offset, length, exclusive=True):
        kind = smb2.SMB2_LOCKFLAG_EXCLUSIVE_LOCK if exclusive else smb2.SMB2_LOCKFLAG_SHARED_LOCK
        return self.lock(fid, offset, length, kind | smb2.SMB2_LOCKFLAG_FAIL_IMMEDIATELY)

    def lock_within(self, fid, offset, length, seconds):
        """A node's wait for a lock, as its DOS program retries one."""
        deadline = time.monotonic() + seconds
        while True:
            status = self.try_lock(fid, offset, length)
            if status != nt_errors.STATUS_LOCK_NOT_GRANTED or time.monotonic() > deadline:
                return status
            time.sleep(0.001)

    def unlock(self, fid, offset, length):
        return self.lock(fid, offset, length, smb2.SMB2_LOCKFLAG_UNLOCK)

    def read(self, fid, offset, length):
        try:
            return nt_errors.STATUS_SUCCESS, self.smb.read(self.tree, fid, offset, length)
        except smb3.SessionError as e:
            return e.get_error_code(), b""

    def write(self, fid, offset, data):
        try:
            self.smb.write(self.tree, fid, data, offset, len(data))
            return nt_errors.STATUS_SUCCESS
        except smb3.SessionError as e:
            return e.get_error_code()

    def logoff(self):
        try:
            self.smb.logoff()
        except Exception:
            pass
        self.smb.close_session()


def status_name(status):
    return nt_errors.ERROR_MESSAGES.get(status, (hex(status),))[0]


# -- our programs ------------------------------------------------------------

class Program:
    """One run of tarvelin or bbsdata in the system's directory, its output
    in files that a test may read while it runs."""

    def __init__(self, argv, cwd, label):
        self.label = label
        self.out_path = os.path.join(server.root, f"{label}.{next(serial)}.out")
        self.err_path = self.out_path[:-4] + ".err"
        with open(self.out_path, "w") as out, open(self.err_path, "w") as err:
            self.proc = start_process(argv, cwd=cwd, stdout=out, stderr=err)

    def errors_so_far(self):
        return open(self.err_path, encoding="utf-8", errors="replace").read()

    def running(self):
        return self.proc.poll() is None

    def wait(self):
        """(status, output, errors); a run that outlives PROGRAM_LIMIT is
        stopped and answers None."""
        try:
            status = self.proc.wait(PROGRAM_LIMIT)
        except subprocess.TimeoutExpired:
            status = None
        stop_process(self.proc)
        out = open(self.out_path, encoding="utf-8", errors="replace").read()
        return status, out, self.errors_so_far()


def bbsdata(*args):
    return Program([os.path.join(build_dir, "cli", "bbsdata"), *args], server.share_dir,
                   "bbsdata-" + args[0])


def tarvelin():
    return Program([os.path.join(build_dir, "bulletin", "tarvelin")], server.share_dir,
                   "tarvelin")


def await_notice(programs, notice):
    deadline = time.monotonic() + NOTICE_WITHIN
    while time.monotonic() < deadline:
        if all(notice in p.errors_so_far() for p in programs):
            return True
        time.sleep(0.02)
    return False


class LockHolder:
    """The library's own lock on a file's bytes, taken as every transfer of
    the programs takes it, for as long as the test holds this."""

    def __init__(self, path, offset, length, shared=False):
        flag = os.path.join(server.root, f"held.{next(serial)}")
        argv = [os.path.join(build_dir, "testsupport", "lock_holder"), path, str(offset),
                str(length), flag] + (["shared"] if shared else [])
        self.proc = start_process(argv, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + PROGRAM_LIMIT
        while not os.path.exists(flag):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                stop_process(self.proc)
                raise RuntimeError("lock_holder did not lock: " + self.proc.stderr.read())
            time.sleep(0.005)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        stop_process(self.proc)
        self.proc.stderr.close()


def listed_users(listing):
    """{user number: (city, state, activity)} of a piped `bbsdata users`."""
    rows = {}
    for row in listing.splitlines():
        f = row.split("\t")
        if len(f) != 6:
            raise AssertionError("not a row of users: " + row)
        rows[int(f[0])] = (f[3], f[4], int(f[5]))
    return rows


def bulletin_rows(text):
    """(city, state) of every node line of the bulletin."""
    return [(line[4 + 35:4 + 65].rstrip(), line[4 + 65:4 + 75].rstrip())
            for line in text.replace("\r", "").splitlines()
            if line.startswith("@X0A") and len(line) >= 4 + 75]


def version_of(city, state):
    """'A' or 'B' for a record the node wrote whole, None for a torn one."""
    if len(city) == 12 and city == city[0] * 12 and state == city[0] * 2:
        return city[0]
    return None


def with_version(record, version):
    record = bytearray(record)
    record[CITY_AT:CITY_AT + 13] = version.encode() * 12 + b"\0"
    record[STATE_AT:STATE_AT + 3] = version.encode() * 2 + b"\0"
    return bytes(record)


# -- the checks ----------------------------------------------------------------

class SambaShareTest(unittest.TestCase):

    def setUp(self):
        for entry in os.listdir(server.share_dir):
            path = os.path.join(server.share_dir, entry)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        subprocess.run([os.path.join(build_dir, "tools", "make_sample_system"), server.share_dir],
                       check=True, timeout=PROGRAM_LIMIT)
        self.users_file = os.path.join(server.share_dir, "MWORK", "USERS.DAT")
        self.whoson_file = os.path.join(server.share_dir, "MWORK", "WHOSON.DAT")
        self.users = listed_users(self.run_ok(bbsdata("users")))
        with open(self.users_file, "rb") as f:
            records = f.read()
        for number, (city, state, _) in self.users.items():
            at = (number - 1) * USER_SIZE
            self.assertEqual(records[at + CITY_AT:at + CITY_AT + len(city) + 1],
                             city.encode() + b"\0", "USERS.DAT's layout is not the test's")
            self.assertEqual(records[at + STATE_AT:at + STATE_AT + len(state) + 1],
                             state.encode() + b"\0", "USERS.DAT's layout is not the test's")
        nodes = self.run_ok(bbsdata("whoson")).splitlines()
        self.assertEqual(os.path.getsize(self.whoson_file), len(nodes) * NODE_SIZE)
        self.node = RemoteNode()

    def tearDown(self):
        self.node.logoff()

    def run_ok(self, program):
        status, out, err = program.wait()
        self.assertEqual(status, 0, f"{program.label}: {out}{err}")
        return out

    def kernel_locks(self, path):
        """(type, kind, first, last) of every lock in /proc/locks on path's
        file: OFDLCK or POSIX, READ or WRITE."""
        st = os.stat(path)
        device = f"{os.major(st.st_dev):02x}:{os.minor(st.st_dev):02x}:{st.st_ino}"
        found = []
        with open("/proc/locks") as f:
            for line in f:
                fields = line.split()
                if "->" in fields:
                    continue  # a waiter, not a holder
                at = next(i for i, field in enumerate(fields) if field.count(":") == 2)
                if fields[at] == device:
                    found.append((fields[1], fields[at - 2], int(fields[at + 1]),
                                  int(fields[at + 2])))
        return found

    def test_the_block_takes_effect_whole(self):
        checked = subprocess.run(["testparm", "-s", server.conf], capture_output=True,
                                 text=True, timeout=PROGRAM_LIMIT)
        self.assertEqual(checked.returncode, 0, checked.stderr)
        for line in (checked.stdout + checked.stderr).splitlines():
            self.assertFalse(any(w in line for w in CONFIGURATION_WARNINGS), line)

    def test_a_node_opens_for_writing_with_no_oplock_or_lease(self):
        fid, level = self.node.open("MWORK\\USERS.DAT", smb2.SMB2_OPLOCK_LEVEL_BATCH)
        self.node.close(fid)
        self.assertEqual(level, smb2.SMB2_OPLOCK_LEVEL_NONE, "an oplock was granted")

        lease = smb2.SMB2_CREATE_REQUEST_LEASE()
        lease["LeaseKey"] = secrets.token_bytes(16)
        lease["LeaseState"] = (smb2.SMB2_LEASE_READ_CACHING | smb2.SMB2_LEASE_HANDLE_CACHING
                               | smb2.SMB2_LEASE_WRITE_CACHING)
        context = smb2.SMB2CreateContext()
        context["NameOffset"], context["NameLength"] = 16, 4
        context["DataOffset"], context["DataLength"] = 24, len(lease)
        context["Buffer"] = b"RqLs" + b"\0" * 4 + lease.getData()
        fid, level = self.node.open("MWORK\\WHOSON.DAT", smb2.SMB2_OPLOCK_LEVEL_LEASE, [context])
        self.node.close(fid)
        self.assertEqual(level, smb2.SMB2_OPLOCK_LEVEL_NONE, "a lease was granted")

    def test_a_nodes_lock_is_a_kernel_lock_on_exactly_its_bytes(self):
        fid, _ = self.node.open("MWORK\\USERS.DAT")
        self.assertEqual(self.node.try_lock(fid, USER_SIZE, USER_SIZE), 0)
        self.assertEqual(self.node.try_lock(fid, 2 * USER_SIZE, USER_SIZE, exclusive=False), 0)
        self.assertEqual(sorted(self.kernel_locks(self.users_file)),
                         [("OFDLCK", "READ", 2 * USER_SIZE, 3 * USER_SIZE - 1),
                          ("OFDLCK", "WRITE", USER_SIZE, 2 * USER_SIZE - 1)])
        self.assertEqual(self.node.unlock(fid, USER_SIZE, USER_SIZE), 0)
        self.assertEqual(self.node.unlock(fid, 2 * USER_SIZE, USER_SIZE), 0)
        self.assertEqual(self.kernel_locks(self.users_file), [])
        self.node.close(fid)

    def test_the_programs_wait_for_a_nodes_lock_and_go_on(self):
        fid, _ = self.node.open("MWORK\\WHOSON.DAT")
        self.assertEqual(self.node.try_lock(fid, 0, NODE_SIZE), 0)
        bulletin, whoson = tarvelin(), bbsdata("whoson")
        notice = LOCK_NOTICE.format(self.whoson_file)
        announced = await_notice([bulletin, whoson], notice)
        waiting = bulletin.running() and whoson.running()
        written_meanwhile = os.path.exists(os.path.join(server.share_dir, "ONLINE.TXT"))
        self.assertEqual(self.node.unlock(fid, 0, NODE_SIZE), 0)
        ran, listed = bulletin.wait(), whoson.wait()
        self.assertTrue(announced, f"no notice: {bulletin.errors_so_far()}"
                                   f"{whoson.errors_so_far()}")
        self.assertTrue(waiting, "a program ended while the node held its lock")
        self.assertFalse(written_meanwhile, "the bulletin was written under the node's lock")
        self.assertEqual(ran[0], 0, ran)
        self.assertEqual(listed[0], 0, listed)
        self.assertIn("1\tSysop\t", listed[1])
        with open(os.path.join(server.share_dir, "ONLINE.TXT"), encoding="cp437") as f:
            self.assertIn(("Duluth", "MN"), bulletin_rows(f.read()))
        self.node.close(fid)

    def test_a_change_of_ours_waits_for_a_nodes_shared_lock(self):
        fid, _ = self.node.open("MWORK\\USERS.DAT")
        self.assertEqual(self.node.try_lock(fid, USER_SIZE, USER_SIZE, exclusive=False), 0)
        stamp = bbsdata("stamp", "John Smith", "Maria Lopez", "1")
        announced = await_notice([stamp], LOCK_NOTICE.format(self.users_file))
        waiting = stamp.running()
        self.assertEqual(self.node.unlock(fid, USER_SIZE, USER_SIZE), 0)
        stamped = stamp.wait()
        self.assertTrue(announced, stamp.errors_so_far())
        self.assertTrue(waiting, "the stamp ended while the node held its lock")
        self.assertEqual(stamped[0], 0, stamped)
        self.assertEqual(listed_users(self.run_ok(bbsdata("users")))[2][2], 1)
        self.node.close(fid)

    def test_a_node_is_refused_over_bytes_we_hold(self):
        fid, _ = self.node.open("MWORK\\USERS.DAT")
        user2 = (USER_SIZE, USER_SIZE)
        before = open(self.users_file, "rb").read()
        refused = nt_errors.STATUS_LOCK_NOT_GRANTED
        conflict = nt_errors.STATUS_FILE_LOCK_CONFLICT
        ok = nt_errors.STATUS_SUCCESS
        # What the node asks, the bytes of the lock it asks for (to be let go
        # when granted), and its answer over our exclusive and our shared lock.
        last_byte = (2 * USER_SIZE - 1, 1)
        user3 = (2 * USER_SIZE, USER_SIZE)
        cases = [
            ("exclusive lock", user2, lambda: self.node.try_lock(fid, *user2), refused, refused),
            ("shared lock", user2, lambda: self.node.try_lock(fid, *user2, exclusive=False),
             refused, ok),
            ("lock of the last byte", last_byte, lambda: self.node.try_lock(fid, *last_byte),
             refused, refused),
            ("read", None, lambda: self.node.read(fid, *user2)[0], conflict, ok),
            ("write", None, lambda: self.node.write(fid, USER_SIZE, b"X" * USER_SIZE), conflict,
             conflict),
            ("read of the next record", None, lambda: self.node.read(fid, *user3)[0], ok, ok),
            ("lock of the next record", user3, lambda: self.node.try_lock(fid, *user3), ok, ok),
        ]
        for shared in (False, True):
            with LockHolder(self.users_file, *user2, shared=shared):
                for what, locked, ask, over_exclusive, over_shared in cases:
                    status = ask()
                    if locked and status == ok:
                        self.node.unlock(fid, *locked)
                    with self.subTest(ours="shared" if shared else "exclusive", asked=what):
                        self.assertEqual(status_name(status),
                                         status_name(over_shared if shared else over_exclusive))
        self.assertEqual(open(self.users_file, "rb").read(), before,
                         "a refused write reached the file")
        self.assertEqual(self.node.try_lock(fid, *user2), ok, "our lock outlived its holder")
        self.node.unlock(fid, *user2)
        self.node.close(fid)

    def test_a_record_a_node_rewrites_in_two_writes_is_never_read_torn(self):
        # Rounds that ran beside at least one of the node's rewrites; on a
        # busy machine one may not, and is run again, up to a bound.
        wanted, most = 12, 48
        fid, _ = self.node.open("MWORK\\USERS.DAT")
        count = len(self.users)
        failures, rewrites, stop = [], [0], threading.Event()

        def rewrite(number, version=None):
            at = (number - 1) * USER_SIZE
            status = self.node.lock_within(fid, at, USER_SIZE, PROGRAM_LIMIT)
            if status != 0:
                return f"lock of user {number}: {status_name(status)}"
            status, record = self.node.read(fid, at, USER_SIZE)
            if status == 0:
                city = record[CITY_AT:CITY_AT + 1].decode("cp437")
                record = with_version(record, version or ("B" if city == "A" else "A"))
                status = self.node.write(fid, at, record[:STATE_AT])
                time.sleep(0.002)
                status = status or self.node.write(fid, at + STATE_AT, record[STATE_AT:])
            self.node.unlock(fid, at, USER_SIZE)
            return f"rewrite of user {number}: {status_name(status)}" if status else None

        def keep_rewriting():
            rng = random.Random(19)
            deadline = time.monotonic() + RUN_LIMIT / 2
            try:
                while not stop.is_set() and time.monotonic() < deadline:
                    failure = rewrite(rng.randrange(1, count + 1))
                    if failure:
                        failures.append(failure)
                        return
                    rewrites[0] += 1
            except Exception as e:  # the connection failed: the test says so
                failures.append(repr(e))

        for number in self.users:
            self.assertIsNone(rewrite(number, "A"))
        rewriter = threading.Thread(target=keep_rewriting, daemon=True)
        rewriter.start()
        try:
            rounds = raced = 0
            while raced < wanted and rounds < most:
                round_, rounds = rounds, rounds + 1
                before = rewrites[0]
                runs = [tarvelin(), bbsdata("users"),
                        bbsdata("stamp", "John Smith", "Maria Lopez", "1")]
                ran, listed, stamped = (p.wait() for p in runs)
                for outcome in (ran, listed, stamped):
                    self.assertEqual(outcome[0], 0, f"round {round_}: {outcome}")
                for number, (city, state, _) in listed_users(listed[1]).items():
                    self.assertIsNotNone(version_of(city, state),
                                         f"round {round_}: user {number} read torn: {city} {state}")
                with open(os.path.join(server.share_dir, "ONLINE.TXT"), encoding="cp437") as f:
                    rows = bulletin_rows(f.read())
                self.assertEqual(len(rows), 4, f"round {round_}")
                for city, state in rows:
                    self.assertIsNotNone(version_of(city, state),
                                         f"round {round_}: bulletin torn: {city} {state}")
                raced += rewrites[0] > before
        finally:
            stop.set()
            rewriter.join(PROGRAM_LIMIT)
        self.assertFalse(rewriter.is_alive(), "the node's rewrites did not stop")
        self.assertEqual(failures, [])
        log(f"{rewrites[0]} rewrites by the node beside {raced} of {rounds} rounds of tarvelin, "
            "bbsdata users and bbsdata stamp")
        self.assertEqual(raced, wanted, "too few rounds ran beside the node's rewrites")
        after = listed_users(self.run_ok(bbsdata("users")))
        self.assertTrue(all(version_of(c, s) for c, s, _ in after.values()), after)
        self.assertEqual(after[2][2], rounds, "a stamp was lost to the node's rewrite")
        self.node.close(fid)


# -- the run -----------------------------------------------------------------

def clean_up():
    for proc in list(children):
        if proc is not (server.proc if server else None):
            stop_process(proc)
    if server is not None:
        server.stop()


def give_up(signum, _frame):
    log(f"gave up ({signal.Signals(signum).name}) after at most {RUN_LIMIT} s; smbd's output:\n"
        + (server.output() if server else ""))
    clean_up()
    if server is not None:
        shutil.rmtree(server.root, ignore_errors=True)
    os._exit(1)


def main():
    global build_dir, readme_path, server
    if len(sys.argv) != 3:
        log("usage: samba_test.py BUILD_DIR README")
        return 2
    build_dir, readme_path = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if os.geteuid() != 0:
        log("smbd serves a share only when started as root: run this as root")
        return 1
    for sig in (signal.SIGALRM, signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, give_up)
    signal.alarm(RUN_LIMIT)
    root = tempfile.mkdtemp(prefix="samba_test.")
    share_dir = os.path.join(root, "bbs")
    os.makedirs(share_dir)
    try:
        server = SambaServer(root, share_dir)
        server.start()
        log(f"smbd {subprocess.run(['smbd', '--version'], capture_output=True, text=True).stdout.strip()}"
            f" on 127.0.0.1:{server.port}")
        result = unittest.TextTestRunner(verbosity=2).run(
            unittest.defaultTestLoader.loadTestsFromTestCase(SambaShareTest))
    finally:
        clean_up()
        shutil.rmtree(root, ignore_errors=True)
    # A test whose subtests failed is one failed test, however many failed.
    failed = len({getattr(test, "test_case", test).id()
                  for test, _ in result.failures + result.errors}
                 | {test.id() for test in result.unexpectedSuccesses})
    print(f"samba: {result.testsRun - failed - len(result.skipped)} passed, {failed} failed")
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
