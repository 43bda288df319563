#!/usr/bin/env python3
"""Start-up wall time of two commands, run alternately so that a busy machine
weighs on both alike.

  alternato.py <runs> <baseline command> -- <measured command>

Each run is spawned directly (no shell), with standard output to /dev/null;
prints the median and mean wall time and the CPU time (user + system) of
both, and their ratios (measured / baseline)."""
import os
import statistics
import sys
import time


def esegui(argv, nullo):
    inizio = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, nullo, 1)])
    _, stato, uso = os.wait4(pid, 0)
    fine = time.perf_counter_ns()
    if os.waitstatus_to_exitcode(stato) != 0:
        sys.exit(f"{argv[0]} è uscito con {os.waitstatus_to_exitcode(stato)}")
    return (fine - inizio) / 1e6, (uso.ru_utime + uso.ru_stime) * 1e3


def main():
    giri = int(sys.argv[1])
    sep = sys.argv.index("--")
    base, misurato = sys.argv[2:sep], sys.argv[sep + 1:]
    nullo = os.open(os.devnull, os.O_WRONLY)
    for _ in range(20):  # warm the page cache and the dynamic loader
        esegui(base, nullo)
        esegui(misurato, nullo)
    tempi = {"base": [], "misurato": []}
    cpu = {"base": [], "misurato": []}
    for i in range(giri):
        # Alternate which one goes first, so neither always follows the other.
        ordine = [("base", base), ("misurato", misurato)]
        if i % 2:
            ordine.reverse()
        for nome, argv in ordine:
            t, c = esegui(argv, nullo)
            tempi[nome].append(t)
            cpu[nome].append(c)
    for nome, argv in (("base", base), ("misurato", misurato)):
        print(f"{' '.join(os.path.basename(a) if j == 0 else a for j, a in enumerate(argv)):28s}"
              f" mediana {statistics.median(tempi[nome]):7.3f} ms"
              f"  media {statistics.mean(tempi[nome]):7.3f} ms"
              f"  cpu {statistics.mean(cpu[nome]):6.3f} ms")
    r = lambda f, d: f(d["misurato"]) / f(d["base"])
    print(f"  rapporto: mediana {r(statistics.median, tempi):.2f}"
          f"  media {r(statistics.mean, tempi):.2f}  cpu {r(statistics.mean, cpu):.2f}")


if __name__ == "__main__":
    main()
