"""What bench/startup and bench/flood share: a private network namespace, a virtual X display
with a window manager, private home folders, the program's main window, and memory counted
within the benchmark's own namespace."""
import array
import os
import shutil
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_CLIENT = os.path.join(REPO, "build/bench/app/mirevo")
DEFAULT_FLOOR = os.path.join(REPO, "build/bench/bench/qtfloor")
INNER = "MIREVO_X_BENCH_INNER"
PAGE = os.sysconf("SC_PAGE_SIZE")


def run_in_private_namespace(script):
    """Runs script again, with the same arguments, in a private network namespace whose
    loopback is up; returns False when already there (the caller then does the work)."""
    if os.environ.get(INNER):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return False
    if os.geteuid() != 0:
        sys.exit(f"{os.path.basename(script)} needs root for its private network namespace")
    env = dict(os.environ, **{INNER: "1"})
    sys.exit(subprocess.run(["unshare", "-n", sys.executable, os.path.abspath(script)] + sys.argv[1:],
                            env=env).returncode)


def build_client(path, target="mirevo", default=DEFAULT_CLIENT):
    """Builds the target (Release, build/bench) when path is its default one and missing."""
    if os.path.exists(path) or path != default:
        return
    build = os.path.join(REPO, "build/bench")
    subprocess.run(["cmake", "-S", REPO, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", target], check=True)


class XSession:
    """Xvfb and openbox on a free display number, for the time of a with block; with
    session_bus, also a D-Bus session bus, as a desktop login starts one (bus_address)."""

    def __init__(self, verbose=False, session_bus=False):
        self.verbose = verbose
        self.session_bus = session_bus
        self.bus = None
        self.bus_address = None

    def __enter__(self):
        number = next(n for n in range(90, 200) if not os.path.exists(f"/tmp/.X{n}-lock"))
        self.display = f":{number}"
        quiet = None if self.verbose else subprocess.DEVNULL
        self.xvfb = subprocess.Popen(["Xvfb", self.display, "-nolisten", "tcp", "-screen", "0",
                                      "1280x1024x24"], stderr=quiet)
        self.wm_home = tempfile.mkdtemp(prefix="xbench-wm-")
        dpy = x_display(self.display)
        self.openbox = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=self.display,
                                                               HOME=self.wm_home), stderr=quiet)
        check = dpy.intern_atom("_NET_SUPPORTING_WM_CHECK")
        deadline = time.monotonic() + 10
        while not dpy.screen().root.get_full_property(check, 0) and time.monotonic() < deadline:
            time.sleep(0.05)
        dpy.close()
        if self.session_bus:
            self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                        stdout=subprocess.PIPE, stderr=quiet, text=True)
            self.bus_address = self.bus.stdout.readline().strip()
        return self

    def __exit__(self, *exc):
        for proc in (self.bus, self.openbox, self.xvfb):
            if proc:
                stop_process(proc, group=False)
        shutil.rmtree(self.wm_home, ignore_errors=True)


def private_home():
    home = tempfile.mkdtemp(prefix="xbench-home-")
    os.makedirs(os.path.join(home, "run"), mode=0o700)
    return home


def program_env(home, display, bus_address=None):
    """The environment of a user who logs in to a fresh account on that display, with the
    session bus at bus_address, or none."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "QT_"))}
    env.update(HOME=home, DISPLAY=display, XDG_RUNTIME_DIR=os.path.join(home, "run"), NO_AT_BRIDGE="1")
    if bus_address:
        env["DBUS_SESSION_BUS_ADDRESS"] = bus_address
    env.pop(INNER, None)
    return env


def stop_process(proc, group=True):
    kill = (lambda sig: os.killpg(proc.pid, sig)) if group else proc.send_signal
    try:
        kill(15)
        proc.wait(5)
    except ProcessLookupError:
        proc.wait()
    except subprocess.TimeoutExpired:
        try:
            kill(9)
        except ProcessLookupError:
            pass
        proc.wait()


# ----------------------------------------------------------------------------- memory

def net_ns(pid):
    try:
        return os.readlink(f"/proc/{pid}/ns/net")
    except OSError:
        return None


def namespace_pids():
    mine = net_ns("self")
    return [int(p) for p in os.listdir("/proc") if p.isdigit() and net_ns(p) == mine]


def descendants(root):
    children = {}
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        try:
            with open(f"/proc/{p}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(p))
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def resident_frames(pid):
    """The physical frame of every resident page of the process, one entry per mapping."""
    frames = []
    try:
        maps = open(f"/proc/{pid}/maps").read().splitlines()
        fd = os.open(f"/proc/{pid}/pagemap", os.O_RDONLY)
    except OSError:
        return frames
    try:
        for line in maps:
            fields = line.split()
            if len(fields) > 5 and fields[5] == "[vsyscall]":
                continue
            start, end = (int(x, 16) for x in fields[0].split("-"))
            first, count = start // PAGE, (end - start) // PAGE
            try:
                data = os.pread(fd, count * 8, first * 8)
            except OSError:
                continue
            entries = array.array("Q")
            entries.frombytes(data[: len(data) // 8 * 8])
            present = 1 << 63
            mask = (1 << 55) - 1
            frames.extend(e & mask for e in entries if e & present and e & mask)
    finally:
        os.close(fd)
    return frames


def rollup(pid):
    values = {}
    try:
        for line in open(f"/proc/{pid}/smaps_rollup"):
            parts = line.split()
            if len(parts) >= 3 and parts[2] == "kB":
                values[parts[0].rstrip(":")] = int(parts[1])
    except OSError:
        pass
    return values


def memory(program_pids):
    """(pss, private, kernel pss, kernel private) in MB of the program's processes."""
    users = {}
    own = {}
    for pid in namespace_pids():
        frames = resident_frames(pid)
        if pid in program_pids:
            own[pid] = frames
        for frame in set(frames):
            users[frame] = users.get(frame, 0) + 1
    pss = priv = 0.0
    for frames in own.values():
        for frame in frames:
            n = users.get(frame, 1)
            pss += 1.0 / n
            priv += 1 if n == 1 else 0
    kpss = kpriv = 0
    for pid in program_pids:
        r = rollup(pid)
        kpss += r.get("Pss", 0)
        kpriv += r.get("Private_Clean", 0) + r.get("Private_Dirty", 0)
    mb = PAGE / 1048576.0
    return pss * mb, priv * mb, kpss / 1024.0, kpriv / 1024.0


# ----------------------------------------------------------------------------- X

def x_display(name, timeout=10.0):
    """A connection to the display, once the server takes connections."""
    from Xlib import display, error
    deadline = time.monotonic() + timeout
    while True:
        try:
            return display.Display(name)
        except (error.DisplayError, error.DisplayConnectionError, OSError):
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def managed_window_of(dpy, frame, pids):
    """The normal top-level window of one of pids inside frame (or frame itself), or None."""
    from Xlib import X, error
    atoms = {n: dpy.intern_atom(n) for n in ("_NET_WM_PID", "_NET_WM_WINDOW_TYPE",
                                               "_NET_WM_WINDOW_TYPE_NORMAL")}
    todo = [frame]
    while todo:
        w = todo.pop()
        try:
            prop = w.get_full_property(atoms["_NET_WM_PID"], X.AnyPropertyType)
            if prop and prop.value and int(prop.value[0]) in pids:
                kind = w.get_full_property(atoms["_NET_WM_WINDOW_TYPE"], X.AnyPropertyType)
                if not kind or atoms["_NET_WM_WINDOW_TYPE_NORMAL"] in kind.value:
                    return w
            todo.extend(w.query_tree().children)
        except error.XError:
            continue
    return None


