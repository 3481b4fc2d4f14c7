"""The example of docs/python.md, run as written against a reader on COM1."""
import subprocess
import sys

from conftest import SOURCE, fenced_block


def test_the_documented_example_reads_a_card(simulated_reader):
    example = fenced_block(SOURCE / "docs/python.md", "python")
    assert len([line for line in example.splitlines() if line.strip()]) == 5
    simulated_reader(index=0)  # port=1 is COM1, the first link
    run = subprocess.run([sys.executable, "-c", example], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "a2 13 10 91" + " ff" * 12 + "\n"
