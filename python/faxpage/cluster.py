"""Converting archives of fax page files on a dask.distributed cluster.

    import faxpage.cluster
    report = faxpage.cluster.convert(["/srv/faxes"], "/srv/pdf/%p/%f.pdf",
                                     client=distributed.Client("tcp://10.0.0.1:8786"))
    print(len(report.converted), report.pages, report.failed)

or from a shell, ``python3 -m faxpage.cluster convert SOURCE... -o TEMPLATE --scheduler ADDRESS``
(installed as ``faxpage-cluster``). The sources and the template mean what they mean to
``faxpage convert``: the library plans both alike (which files a folder holds, %f, %p and the
page number %d, the format from the extension, what --update counts as up to date), and each
file is converted by a worker through the same page writer, so that the outputs are the bytes
``faxpage convert`` writes. Every path must name the same file on the machine that calls
convert and on every worker: a folder all of them share at the same path.

Each file is converted once, as one task; a file of many pages converted to a file per page is
split into tasks of a range of pages each. Outputs are written beside their names and put in
place whole, so a task run again after its worker was lost (the scheduler hands it to another)
leaves one whole output; the hidden copies such a worker left in the outputs' folders are
removed once every task of the run has ended, so those folders must be the run's own while it
runs (no other program writing there).
"""

import argparse
import dataclasses
import os
import sys
import warnings

from . import _faxpage
from ._file import open as _open

__all__ = ["convert", "Report", "main"]

# A file per page of more pages than this is split into tasks of this many pages.
DEFAULT_PAGES_PER_TASK = 64


@dataclasses.dataclass
class Report:
    """What a conversion did, the files named as they were planned (str)."""

    converted: list = dataclasses.field(default_factory=list)  # the inputs written, in order
    up_to_date: list = dataclasses.field(default_factory=list)  # left alone by update
    failed: dict = dataclasses.field(default_factory=dict)  # input or folder -> the cause
    warnings: list = dataclasses.field(default_factory=list)  # (input or folder, message)
    pages: int = 0  # the pages written

    @property
    def ok(self):
        """Whether nothing failed."""
        return not self.failed


@dataclasses.dataclass(frozen=True)
class _Piece:
    """A task's share of one file: pages [start, stop) (stop None: to the end); the first
    piece of a file also checks its chain of pages, as the tool does after writing."""

    input: bytes
    output: bytes
    start: int = 0
    stop: int = None


@dataclasses.dataclass
class _Written:
    """What a task did: the pages written, the names of their outputs, warnings, and the
    cause when the file failed."""

    pages: int = 0
    outputs: list = dataclasses.field(default_factory=list)
    warnings: list = dataclasses.field(default_factory=list)
    failure: str = None


@dataclasses.dataclass(frozen=True)
class _Options:
    """How every piece is written: strict, g4, pdfa, ocr, lang and auto_rotate as for faxpage
    convert, the threads a task prepares pages on, and the caller's SOURCE_DATE_EPOCH (None when unset), the date a PDF/A
    records, so that every worker dates the run's outputs alike."""

    strict: bool = False
    pdfa: bool = False
    threads: int = 1
    date_epoch: str = None
    g4: bool = False
    ocr: bool = False
    lang: str = "eng"
    auto_rotate: bool = False


def _convert_piece(piece, options):
    """Converts one piece on a worker; a file that cannot be converted is a _Written with its
    cause, not an exception, so that the scheduler does not take it for a lost worker."""
    written = _Written()
    if options.date_epoch is not None:
        os.environ["SOURCE_DATE_EPOCH"] = options.date_epoch
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            with _open(os.fsdecode(piece.input)) as fax:
                count = len(fax)
                stop = count if piece.stop is None else min(piece.stop, count)
                numbers = range(piece.start + 1, stop + 1)
                written.outputs = [_faxpage.output_name(piece.output, n) for n in numbers]
                # The output's folder is made when it is missing, as the tool makes it.
                folder = os.path.dirname(_faxpage.output_name(piece.output, 1))
                if folder:
                    os.makedirs(folder, exist_ok=True)
                fax.export(piece.output, pages=range(piece.start, stop), strict=options.strict,
                           g4=options.g4, pdfa=options.pdfa, threads=options.threads,
                           ocr=options.ocr, lang=options.lang, auto_rotate=options.auto_rotate)
                written.pages = len(numbers)
                if piece.start == 0:
                    written.failure = _faxpage.chain_fault(fax._native) or None
        # The package's warnings begin with the file's name, which the report keeps apart.
        prefix = f"{os.fsdecode(piece.input)}: "
        written.warnings = [str(w.message).removeprefix(prefix) for w in caught]
    except (OSError, ValueError, RuntimeError, MemoryError) as error:
        written.failure = _cause(error, piece.input)
    return written


def _cause(error, source):
    """An error's words without the file's name, which the report puts before them."""
    if isinstance(error, OSError) and error.strerror:
        return error.strerror
    if isinstance(error, MemoryError):
        return "not enough memory"
    return str(error).removeprefix(f"{os.fsdecode(source)}: ")


def _sweep(outputs):
    """Removes the hidden copies lost workers left in the folders of outputs (names as bytes);
    returns how many. Run once no task of the run is at work."""
    removed = 0
    for folder in sorted({os.path.dirname(output) or b"." for output in outputs}):
        for hidden in _faxpage.leftover_hidden_copies(folder):
            try:
                os.unlink(hidden)
                removed += 1
            except FileNotFoundError:
                pass
    return removed


def _pieces(job, split, pages_per_task):
    """The pieces of a job: ranges of pages_per_task pages when split and the file has more."""
    source, output = job
    if not split:
        return [_Piece(source, output)]
    try:
        with _open(source) as fax:
            count = len(fax)
    except (OSError, ValueError, RuntimeError, MemoryError):
        return [_Piece(source, output)]  # the task reports why
    if count <= pages_per_task:
        return [_Piece(source, output)]
    return [
        _Piece(source, output, start, min(start + pages_per_task, count))
        for start in range(0, count, pages_per_task)
    ]


def convert(sources, template, client=None, *, strict=False, g4=False, pdfa=False,
            update=False, pages_per_task=DEFAULT_PAGES_PER_TASK, threads=1, progress=False,
            ocr=False, lang="eng", auto_rotate=False):
    """Converts sources (fax page files and folders of them) to the outputs template names,
    as ``faxpage convert SOURCE... -o TEMPLATE`` does, as tasks on client (a
    distributed.Client; None starts a local cluster of a worker process per core for the
    call). strict fails a file with a damaged page and writes nothing of it; g4 stores Group 3
    pages of PDF and TIFF outputs as Group 4, their pixels checked unchanged; pdfa writes PDFs
    as PDF/A-1b (dated by the caller's SOURCE_DATE_EPOCH when it is set); ocr lays each PDF
    page's recognised text (tesseract language lang, which the caller and every worker must
    have installed) invisibly over its image, and auto_rotate shows pages found turned upright,
    as convert --ocr, --lang and --auto-rotate do (a page whose text cannot be read is in the
    report's warnings and written as its image alone); update leaves
    outputs no older than their inputs alone. A file per page (%d in template) of more than
    pages_per_task pages is split into tasks of that many (0: never split; never with strict,
    whose file is written whole or not at all); threads is how many threads each task prepares
    pages on. progress shows dask's progress bar. Raises ValueError for a template that cannot
    be, two inputs that would go to one output, or a language that cannot be loaded (before any
    task is given out); a file that fails is in the report's failed
    and the others go on. Returns a Report."""
    per_page, jobs, plan_warnings, plan_failures = _faxpage.plan_convert(
        [os.fsencode(s) for s in sources], os.fsencode(template), pdfa, ocr, lang, auto_rotate
    )
    report = Report()
    report.warnings = [(os.fsdecode(s), m) for s, m in plan_warnings]
    report.failed = {os.fsdecode(s): m for s, m in plan_failures}
    if update:
        fresh = [_faxpage.up_to_date(source, output) for source, output in jobs]
        report.up_to_date = [os.fsdecode(job[0]) for job, done in zip(jobs, fresh) if done]
        jobs = [job for job, done in zip(jobs, fresh) if not done]
    if not jobs:
        return report

    own_cluster = None
    if client is None:
        import distributed

        own_cluster = distributed.LocalCluster(
            n_workers=os.cpu_count() or 1, threads_per_worker=1, processes=True,
            dashboard_address=None)
        client = distributed.Client(own_cluster)
    try:
        options = _Options(strict, pdfa, threads, os.environ.get("SOURCE_DATE_EPOCH"), g4, ocr,
                           lang, auto_rotate)
        return _run(client, jobs, per_page and not strict and pages_per_task > 0,
                    pages_per_task, options, progress, report)
    finally:
        if own_cluster is not None:
            client.close()
            own_cluster.close()


def _run(client, jobs, split, pages_per_task, options, progress, report):
    """Runs the jobs' pieces on client and fills report in the order of the jobs."""
    import distributed

    pieces = [_pieces(job, split, pages_per_task) for job in jobs]
    futures = [
        [client.submit(_convert_piece, piece, options, pure=False) for piece in file]
        for file in pieces
    ]
    everything = [future for file in futures for future in file]
    if progress:
        distributed.progress(everything)
    distributed.wait(everything)
    outputs = []
    for (source, _), file in zip(jobs, futures):
        shown = os.fsdecode(source)
        failure = None
        pages = 0
        for future in file:
            try:
                written = future.result()
            except Exception as error:  # a task the scheduler gave up on (KilledWorker)
                written = _Written(failure=f"the conversion was lost: {error}")
            outputs.extend(written.outputs)
            report.warnings.extend((shown, message) for message in written.warnings)
            pages += written.pages
            failure = failure or written.failure
        if failure:
            report.failed[shown] = failure
        else:
            report.converted.append(shown)
            report.pages += pages
    # Every task has ended: a hidden copy in an output's folder now is a lost worker's.
    client.submit(_sweep, outputs, pure=False).result()
    return report


def _parser():
    parser = argparse.ArgumentParser(
        prog="faxpage-cluster",
        description="Converts fax page files as tasks on a dask.distributed cluster.")
    commands = parser.add_subparsers(dest="command", required=True)
    run = commands.add_parser(
        "convert", help="convert files and folders of them, as faxpage convert does")
    run.add_argument("sources", nargs="+", metavar="SOURCE")
    run.add_argument("-o", "--output", required=True, metavar="TEMPLATE",
                     help="the outputs' names: %%f, %%p and a page number %%d, as faxpage convert")
    run.add_argument("--scheduler", metavar="ADDRESS",
                     help="the scheduler (tcp://HOST:8786); without it a local cluster")
    run.add_argument("--strict", action="store_true",
                     help="a damaged page fails its file and nothing of it is written")
    run.add_argument("--g4", action="store_true",
                     help="store Group 3 pages of PDF and TIFF outputs as Group 4")
    run.add_argument("--pdfa", action="store_true",
                     help="write PDF/A-1b, for archives (dated by SOURCE_DATE_EPOCH when set)")
    run.add_argument("--ocr", action="store_true",
                     help="PDF: each page's recognised text laid invisibly over its image")
    run.add_argument("--lang", metavar="L",
                     help="with --ocr: tesseract's language, several joined by + (default eng)")
    run.add_argument("--auto-rotate", action="store_true",
                     help="with --ocr: pages found turned are shown upright")
    run.add_argument("--update", action="store_true",
                     help="leave outputs no older than their inputs alone")
    run.add_argument("--pages-per-task", type=int, default=DEFAULT_PAGES_PER_TASK, metavar="N",
                     help="split a file per page of more pages into tasks of N (0: never)")
    run.add_argument("-q", "--quiet", action="store_true", help="no progress and no summary")
    return parser


def main(argv=None):
    """The command line: prints each failure as faxpage does ("faxpage: FILE: cause") and a
    summary; exits 0 when every file was converted or up to date, 1 otherwise, 2 for a usage
    error."""
    arguments = _parser().parse_args(argv)
    client = None
    if arguments.scheduler:
        import distributed

        client = distributed.Client(arguments.scheduler)
    try:
        report = convert(
            arguments.sources, arguments.output, client, strict=arguments.strict,
            g4=arguments.g4, pdfa=arguments.pdfa, update=arguments.update,
            pages_per_task=arguments.pages_per_task,
            progress=not arguments.quiet and sys.stdout.isatty(), ocr=arguments.ocr,
            lang=arguments.lang or "eng", auto_rotate=arguments.auto_rotate)
    except ValueError as error:
        print(f"faxpage-cluster: {error}", file=sys.stderr)
        return 2
    finally:
        if client is not None:
            client.close()
    for name, message in report.warnings:
        print(f"faxpage-cluster: {name}: {message}", file=sys.stderr)
    for name, cause in report.failed.items():
        print(f"faxpage-cluster: {name}: {cause}", file=sys.stderr)
    if not arguments.quiet:
        summary = f"{len(report.converted)} converted ({report.pages} pages)"
        if arguments.update:
            summary += f", {len(report.up_to_date)} up to date"
        if report.failed:
            summary += f", {len(report.failed)} failed"
        print(summary)
    return 0 if report.ok else 1


if __name__ == "__main__":
    # Run as python3 -m faxpage.cluster: the tasks are the package module's, which workers
    # import by name, not this __main__'s.
    from faxpage.cluster import main as _main

    sys.exit(_main())
