"""Commands timed beside each other, as the Python benchmarks of bench/ do it: each command run
once to warm up, then all of them in turn, round after round, so that a change in the machine's
load weighs on every one alike; and the table of their times against one of them."""
import statistics
import subprocess
import time


def run(command, **kwargs):
    """Runs command in the shell; raises when it fails. Its output is captured."""
    return subprocess.run(command, shell=True, check=True, capture_output=True, **kwargs)


def alternate(commands, runs):
    """Seconds of each named command ({name: command}), run in turn runs times after one
    warm-up each."""
    times = {name: [] for name in commands}
    for command in commands.values():
        run(command)
    for _ in range(runs):
        for name, command in commands.items():
            start = time.perf_counter()
            run(command)
            times[name].append(time.perf_counter() - start)
    return times


def table(title, times, reference, digits=3):
    """Prints times as a Markdown table: each command's mean and spread, and its mean over
    the mean of reference's."""
    print(f"\n{title}")
    print(f"| command | mean s | ± s | ratio to {reference} |")
    print("|---|---|---|---|")
    base = statistics.mean(times[reference])
    for name, seconds in times.items():
        mean = statistics.mean(seconds)
        spread = statistics.stdev(seconds) if len(seconds) > 1 else 0.0
        print(f"| {name} | {mean:.{digits}f} | {spread:.{digits}f} | {mean / base:.2f} |")
