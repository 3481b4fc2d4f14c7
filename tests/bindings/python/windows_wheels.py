"""The Windows wheels, one per DLL build: each carries its own DLL in the
folder the package loads it from, and is tagged for its width."""
import pytest

from conftest import setting
from wheels import build_wheel, libraries_inside, wheel_tags


@pytest.mark.parametrize("variable, tag, inside", [
    ("TAVRIX_DLL32_FILE", "win32", "tavrix/x86/tavrix.dll"),
    ("TAVRIX_DLL64_FILE", "win_amd64", "tavrix/x64/tavrix.dll"),
])
def test_each_windows_wheel_carries_its_dll(tmp_path, variable, tag, inside):
    wheel = build_wheel(tmp_path, setting(variable))
    assert wheel.name == f"tavrix-1.0.0-py3-none-{tag}.whl"
    assert wheel_tags(wheel) == [f"py3-none-{tag}"]
    assert libraries_inside(wheel) == [inside]


def test_two_wheels_from_one_copy_do_not_share_their_dlls(tmp_path):
    build_wheel(tmp_path, setting("TAVRIX_DLL64_FILE"))
    assert libraries_inside(build_wheel(tmp_path, setting("TAVRIX_DLL32_FILE"))) == ["tavrix/x86/tavrix.dll"]
