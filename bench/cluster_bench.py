"""Benchmark of faxpage.cluster beside faxpage convert on this machine: the same archive (60
files of 10 letter pages, 600 pages) converted to one PDF per file and to a PNG per page, by a
dask.distributed cluster of 1, 2 and 4 worker processes of one thread each (Debian's
dask-scheduler and dask-worker on 127.0.0.1, started before the timing as a real cluster would
be running already) and by ``faxpage convert -j 1/2/4``. Rounds alternate between the two
sides, so that both meet the same machine load; printed are the medians, the ratio, and the
cluster's overhead per file and per page (the difference of the medians shared out).

    PYTHONPATH=build/native/python /usr/bin/python3 bench/cluster_bench.py build/native/tools/faxpage
        [--files 60] [--pages 10] [--rounds 3] [--workers 1,2,4]
"""

import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import distributed

import faxpage
import faxpage.cluster

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from python_bench import text_page  # noqa: E402  (the letter pages the Python bench draws)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Cluster:
    """A scheduler and workers worker processes of one thread each on 127.0.0.1."""

    def __init__(self, workers, log):
        self.address = f"tcp://127.0.0.1:{free_port()}"
        port = self.address.rsplit(":", 1)[1]
        self.processes = [subprocess.Popen(
            ["dask-scheduler", "--host", "127.0.0.1", "--port", port, "--no-dashboard",
             "--no-show"], stdout=log, stderr=subprocess.STDOUT)]
        for _ in range(workers):
            self.processes.append(subprocess.Popen(
                ["dask-worker", self.address, "--nthreads", "1", "--no-nanny", "--host",
                 "127.0.0.1", "--no-dashboard"], stdout=log, stderr=subprocess.STDOUT))
        self.client = distributed.Client(self.address, timeout=30)
        self.client.wait_for_workers(workers, timeout=60)

    def close(self):
        self.client.close()
        for process in self.processes:
            process.terminate()
        for process in self.processes:
            process.wait(timeout=30)


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tool")
    parser.add_argument("--files", type=int, default=60)
    parser.add_argument("--pages", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--workers", default="1,2,4")
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores; "
          f"{options.files} files of {options.pages} pages")

    with tempfile.TemporaryDirectory() as scratch:
        archive = os.path.join(scratch, "in")
        os.mkdir(archive)
        drawn = [text_page(seed) for seed in range(options.pages)]
        for number in range(options.files):
            pages = drawn[number % len(drawn):] + drawn[:number % len(drawn)]
            faxpage.create(os.path.join(archive, f"fax{number:03}.fax"), pages)
        files, pages = options.files, options.files * options.pages
        log = open(os.path.join(scratch, "cluster.log"), "wb")
        for workers in [int(n) for n in options.workers.split(",")]:
            cluster = Cluster(workers, log)
            try:
                for kind, template in [("PDF per file", "%f.pdf"), ("PNG per page", "%f-%03d.png")]:
                    ours_times, peer_times = [], []

                    def ours():
                        report = faxpage.cluster.convert(
                            [archive], os.path.join(scratch, "cluster", template), cluster.client)
                        assert report.ok and report.pages == pages, report

                    def peer():
                        subprocess.run([tool, "convert", archive, "-o",
                                        os.path.join(scratch, "tool", template), "-j",
                                        str(workers)], check=True)

                    for _ in range(options.rounds):
                        for folder in ("cluster", "tool"):
                            shutil.rmtree(os.path.join(scratch, folder), ignore_errors=True)
                        ours_times.append(timed(ours))
                        peer_times.append(timed(peer))
                    ours_median = statistics.median(ours_times)
                    peer_median = statistics.median(peer_times)
                    extra = ours_median - peer_median
                    print(f"{kind:<13} {workers} worker(s): cluster {ours_median:7.3f} s   "
                          f"convert -j {workers} {peer_median:7.3f} s   "
                          f"ratio {ours_median / peer_median:5.2f}x   "
                          f"overhead {extra * 1e3 / files:6.2f} ms/file "
                          f"{extra * 1e3 / pages:6.2f} ms/page")
            finally:
                cluster.close()


if __name__ == "__main__":
    main()
