"""The example of docs/dotnet.md, built with mcs and run as written against
a reader on COM1, the way a project uses Tavrix.dll and its map."""
import shutil
import subprocess

from conftest import SOURCE, fenced_block, setting
from mono import DOTNET_DIR, run


def test_the_documented_example_reads_a_card(simulated_reader, tmp_path):
    (tmp_path / "ReadCard.cs").write_text(fenced_block(SOURCE / "docs/dotnet.md", "csharp"))
    for name in ("Tavrix.dll", "Tavrix.dll.config"):
        shutil.copy(DOTNET_DIR / name, tmp_path)
    subprocess.run([setting("TAVRIX_MCS"), "-nologo", "-warnaserror+", "-r:" + str(tmp_path / "Tavrix.dll"),
                    "-out:" + str(tmp_path / "ReadCard.exe"), str(tmp_path / "ReadCard.cs")], check=True)
    simulated_reader(index=0)  # port 1 is COM1, the first link
    finished = run(tmp_path / "ReadCard.exe")
    assert finished.returncode == 0, finished.stderr
    assert finished.stdout == "A2-13-10-91" + "-FF" * 12 + "\n"
