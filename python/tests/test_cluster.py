"""faxpage.cluster on a real cluster: Debian's dask-scheduler and three dask-worker processes on
127.0.0.1, converting a folder of 60 files (and a broken one) as the tool's convert does, and
finishing whole when a worker is killed outright in the middle of a run."""

import hashlib
import os
import re
import signal
import socket
import subprocess
import sys
import time

import pytest

import faxpage
import faxpage.cluster
from conftest import draw_page

distributed = pytest.importorskip("distributed")

WORKERS = 3
FILES = 60


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class _Cluster:
    """A scheduler and worker processes of one thread each, without nannies, so that a worker
    killed stays dead; every process is ended when the cluster is."""

    def __init__(self, folder):
        self.processes = []
        self.address = f"tcp://127.0.0.1:{_free_port()}"
        self.log = folder / "cluster.log"
        self._log = open(self.log, "wb")
        self._start(["dask-scheduler", "--host", "127.0.0.1", "--port",
                     self.address.rsplit(":", 1)[1], "--no-dashboard", "--no-show"])
        self.workers = [
            self._start(["dask-worker", self.address, "--nthreads", "1", "--no-nanny",
                         "--host", "127.0.0.1", "--no-dashboard", "--name", f"w{number}"])
            for number in range(WORKERS)
        ]
        self.client = distributed.Client(self.address, timeout=30)
        self.client.wait_for_workers(WORKERS, timeout=30)

    def _start(self, command):
        process = subprocess.Popen(command, stdout=self._log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        self.processes.append(process)
        return process

    def worker_address(self, process):
        """The scheduler's address of the worker process."""
        for address, pid in self.client.run(os.getpid).items():
            if pid == process.pid:
                return address
        return None

    def close(self):
        try:
            self.client.close()
        finally:
            for process in reversed(self.processes):
                if process.poll() is None:
                    process.terminate()
            for process in self.processes:
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            self._log.close()


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    folder = tmp_path_factory.mktemp("cluster")
    started = _Cluster(folder)
    try:
        yield started
    finally:
        started.close()


@pytest.fixture(scope="module")
def archive(tmp_path_factory):
    """FILES fax page files of 1 to 4 pages in a folder and its subfolder, Group 3 and 4, and a
    broken one; the tool's own conversion of them to PDF."""
    folder = tmp_path_factory.mktemp("archive")
    source = folder / "in"
    (source / "2024").mkdir(parents=True)
    for number in range(FILES):
        where = source / "2024" if number % 3 == 0 else source
        pages = [draw_page(300 + 40 * page, 1728 // 2, 7 * number + page)
                 for page in range(number % 4 + 1)]
        faxpage.create(str(where / f"fax{number:02}.fax"), pages,
                       coding="g4" if number % 2 else "g3")
    (source / "broken.fax").write_bytes(b"not a fax at all " * 20)
    return folder


def _checksums(folder):
    """{path under folder: sha256} of every file in it, hidden ones too."""
    sums = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as data:
                sums[os.path.relpath(path, folder)] = hashlib.sha256(data.read()).hexdigest()
    return sums


def _tool_convert(tool, archive, template, name):
    """The tool's convert of the archive into folder name, and its messages."""
    result = tool.run("convert", archive / "in", "-o", archive / name / template, check=False)
    assert result.returncode == 1, result.stderr  # the broken file fails
    return _checksums(archive / name), result.stderr


def _inputs(archive):
    return sorted(str(path) for path in (archive / "in").rglob("fax*.fax"))


def test_outputs_are_the_tools_and_a_broken_file_is_named(cluster, archive, tool):
    expected, messages = _tool_convert(tool, archive, "%p/%f.pdf", "tool-pdf")
    report = faxpage.cluster.convert([str(archive / "in")], str(archive / "pdf" / "%p/%f.pdf"),
                                     cluster.client)
    # Every file once, each output the tool's bytes, and nothing else (no hidden file).
    assert sorted(report.converted) == _inputs(archive)
    assert len(set(report.converted)) == FILES
    assert _checksums(archive / "pdf") == expected
    assert len(expected) == FILES
    broken = str(archive / "in" / "broken.fax")
    assert report.failed == {broken: "not a fax page file"}
    assert f"{broken}: not a fax page file" in messages
    assert report.pages == sum(number % 4 + 1 for number in range(FILES))

    # Run again with update: every output is up to date, and the broken file fails again.
    again = faxpage.cluster.convert([str(archive / "in")], str(archive / "pdf" / "%p/%f.pdf"),
                                    cluster.client, update=True)
    assert (again.converted, sorted(again.up_to_date)) == ([], _inputs(archive))
    assert list(again.failed) == [broken]
    assert _checksums(archive / "pdf") == expected


@pytest.mark.parametrize("case", [
    ("strict", ["--strict"], "out/%f.tif"),
    ("pages split across tasks", ["--pages-per-task", "1"], "out/%p/%f-%02d.tif"),
], ids=lambda case: case[0])
def test_a_worker_killed_mid_run(cluster, archive, tool, case):
    """The command line on the cluster; one worker is killed (SIGKILL) while it is converting:
    the scheduler hands its tasks to the others, and every output is whole and the tool's."""
    _, options, template = case
    name = "killed-" + options[0].lstrip("-")
    expected, _ = _tool_convert(tool, archive, template.replace("out", "", 1).lstrip("/"),
                                name + "-tool")
    output = archive / name
    environment = dict(os.environ, COLUMNS="80")
    command = subprocess.Popen(
        [sys.executable, "-m", "faxpage.cluster", "convert", str(archive / "in"), "-o",
         str(output / template), "--scheduler", cluster.address, *options],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=environment)
    victim = next(worker for worker in cluster.workers if worker.poll() is None)
    try:
        address = cluster.worker_address(victim)
        deadline = time.monotonic() + 30
        # Killed once it is at work on a task and some outputs are in place.
        while time.monotonic() < deadline and command.poll() is None:
            busy = cluster.client.processing(workers=[address]).get(address, ())
            if busy and output.exists() and sum(1 for _ in output.rglob("*")) > 3:
                break
            time.sleep(0.005)
        assert command.poll() is None, "the run ended before a worker could be killed"
        os.kill(victim.pid, signal.SIGKILL)
        victim.wait(timeout=10)
        stdout, stderr = command.communicate(timeout=60)
    finally:
        if command.poll() is None:
            command.kill()
            command.wait()
        # A new worker stands in for the one killed, for the tests after this one.
        if victim.poll() is not None:
            cluster.workers.remove(victim)
            cluster.workers.append(
                cluster._start(["dask-worker", cluster.address, "--nthreads", "1", "--no-nanny",
                                "--host", "127.0.0.1", "--no-dashboard"]))
            cluster.client.wait_for_workers(WORKERS, timeout=30)
    assert command.returncode == 1, stderr
    assert f"{archive / 'in' / 'broken.fax'}: not a fax page file" in stderr
    assert stdout.startswith(f"{FILES} converted"), stdout
    # Whole outputs, the tool's bytes, and no hidden file the killed worker was writing.
    sums = _checksums(output)
    assert not [path for path in sums if os.path.basename(path).startswith(".")]
    assert _strip(sums, "out") == expected


def _strip(sums, folder):
    """sums with folder/ taken off the front of each path."""
    return {os.path.relpath(path, folder): digest for path, digest in sums.items()}


def test_pdfa_outputs_are_the_tools(cluster, archive, tool, monkeypatch):
    """PDF/A records its date: the caller's SOURCE_DATE_EPOCH dates every worker's outputs, so
    that they are the tool's bytes under the same epoch."""
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1700000000")
    result = tool.run("convert", archive / "in", "-o", archive / "tool-pdfa" / "%p/%f.pdf",
                      "--pdfa", check=False)
    assert result.returncode == 1, result.stderr
    report = faxpage.cluster.convert([str(archive / "in")], str(archive / "pdfa" / "%p/%f.pdf"),
                                     cluster.client, pdfa=True)
    assert len(report.converted) == FILES
    assert _checksums(archive / "pdfa") == _checksums(archive / "tool-pdfa")


def test_g4_outputs_are_the_tools(cluster, archive, tool):
    """With g4 the Group 3 pages go out as Group 4 on the workers, as the tool's --g4 writes
    them: the same bytes."""
    result = tool.run("convert", archive / "in", "-o", archive / "tool-g4" / "%p/%f.pdf",
                      "--g4", check=False)
    assert result.returncode == 1, result.stderr
    report = faxpage.cluster.convert([str(archive / "in")], str(archive / "g4" / "%p/%f.pdf"),
                                     cluster.client, g4=True)
    assert len(report.converted) == FILES
    assert _checksums(archive / "g4") == _checksums(archive / "tool-g4")


def test_template_problems_are_the_tools(archive, tool):
    """The plan is the library's: a template the tool refuses is refused in the same words,
    before any cluster is started."""
    for template, words in [
        ("out/x.pdf", "would both be written to"),
        ("out/%f.png", ".png and .pbm outputs hold one page"),
        ("out/%f.xyz", "cannot tell the format of"),
        ("out/%f.tif", None),  # with pdfa
    ]:
        pdfa = words is None
        result = tool.run("convert", archive / "in", "-o", archive / template,
                          *(["--pdfa"] if pdfa else []), check=False)
        assert result.returncode == 2
        words = words or result.stderr.splitlines()[0].split(": ", 1)[1]
        assert words in result.stderr
        with pytest.raises(ValueError, match=re.escape(words)):
            faxpage.cluster.convert([str(archive / "in")], str(archive / template), pdfa=pdfa)


def test_a_damaged_page_is_written_with_a_warning_or_with_strict_fails_its_file(
        cluster, tmp_path, tool):
    """A file whose first page is damaged: written as far as it decodes, with the tool's
    warning and bytes; with strict, failed in the tool's words and nothing of it written."""
    source = tmp_path / "in"
    source.mkdir()
    faxpage.create(str(source / "damaged.fax"), [draw_page(300, 864, 1), draw_page(300, 864, 2)],
                   coding="g4")
    spoilt = bytearray((source / "damaged.fax").read_bytes())
    spoilt[300:340] = b"\xff" * 40  # inside the first page's data
    (source / "damaged.fax").write_bytes(bytes(spoilt))
    shown = str(source / "damaged.fax")
    for strict in (False, True):
        options = ["--strict"] if strict else []
        told = tool.run("convert", source, "-o", tmp_path / f"tool-{strict}" / "%f.pdf", *options,
                        check=False)
        report = faxpage.cluster.convert([str(source)], str(tmp_path / f"ours-{strict}" / "%f.pdf"),
                                         cluster.client, strict=strict)
        if strict:
            assert list(report.failed) == [shown]
            assert f"{shown}: {report.failed[shown]}" in told.stderr
            assert not (tmp_path / f"ours-{strict}").exists() or \
                not list((tmp_path / f"ours-{strict}").iterdir())
        else:
            assert report.converted == [shown] and report.pages == 2
            [(name, message)] = report.warnings
            assert name == shown and f"{shown}: {message}" in told.stderr
            assert _checksums(tmp_path / f"ours-{strict}") == _checksums(tmp_path / f"tool-{strict}")


def test_ocr_outputs_are_the_tools(cluster, tmp_path, tool):
    """With ocr the workers read every page's text (auto_rotate: turned pages shown upright) as
    the tool's convert --ocr does: the same bytes. A language that cannot be loaded is refused
    before any task is given out, in the tool's words."""
    from test_text import LETTER

    source = tmp_path / "in"
    source.mkdir()
    ps = tmp_path / "letter.ps"
    ps.write_text(LETTER)
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    for name, resolution in [("fine", "-r204x196"), ("standard", "-r204x98")]:
        pbm = tmp_path / f"{name}.pbm"
        subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pbmraw",
                        resolution, f"-sOutputFile={pbm}", str(ps)], check=True, env=env)
        tool.run("create", source / f"{name}.fax", pbm, f"--{name}", "--no-scale")
    told = tool.run("convert", source, "-o", tmp_path / "tool" / "%f.pdf", "--ocr",
                    "--auto-rotate")
    assert told.stderr == ""
    report = faxpage.cluster.convert([str(source)], str(tmp_path / "ours" / "%f.pdf"),
                                     cluster.client, ocr=True, auto_rotate=True)
    assert sorted(report.converted) == sorted(str(p) for p in source.iterdir())
    assert report.warnings == [] and report.pages == 2
    assert _checksums(tmp_path / "ours") == _checksums(tmp_path / "tool")

    missing = tool.run("convert", source, "-o", tmp_path / "none" / "%f.pdf", "--ocr", "--lang",
                       "zzz", check=False)
    assert missing.returncode == 1 and "tesseract-ocr-zzz" in missing.stderr
    with pytest.raises(ValueError, match="tesseract-ocr-zzz"):
        faxpage.cluster.convert([str(source)], str(tmp_path / "none" / "%f.pdf"),
                                cluster.client, ocr=True, lang="zzz")
    assert not (tmp_path / "none").exists()


@pytest.mark.parametrize("template, options, kwargs", [
    ("out/%f.tif", ["--ocr"], {"ocr": True}),
    ("out/%f.pdf", ["--auto-rotate"], {"auto_rotate": True}),
], ids=["ocr-of-tiff", "auto-rotate-alone"])
def test_ocr_requests_refused_as_the_tool_refuses_them(archive, tool, template, options, kwargs):
    result = tool.run("convert", archive / "in", "-o", archive / template, *options, check=False)
    assert result.returncode == 2
    words = result.stderr.splitlines()[0].split(": ", 1)[1]
    with pytest.raises(ValueError, match=re.escape(words)):
        faxpage.cluster.convert([str(archive / "in")], str(archive / template), **kwargs)
