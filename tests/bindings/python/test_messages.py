"""The exceptions: their class by result code, and the tool's sentences."""
import pytest
import tavrix

from conftest import tool_texts


def test_every_code_is_described_as_the_tool_describes_it():
    texts = tool_texts()
    assert len(texts) > 256
    assert {code: tavrix.describe_result(code) for code in texts} == texts


@pytest.mark.parametrize("code, kind", [
    (4, tavrix.LinkError),
    (10, tavrix.VerifyError),
    (16, tavrix.CardDataError),
    (17, tavrix.CardDataError),
    (1, tavrix.ReaderRefused),
    (0x55, tavrix.ReaderRefused),
    (255, tavrix.ReaderRefused),
    (256, tavrix.Error),
    (-1, tavrix.Error),
])
def test_the_exception_for_each_code(code, kind):
    error = tavrix.errors.error_for(code, "rd_str")
    assert type(error) is kind
    assert isinstance(error, tavrix.Error)
    assert (error.code, error.call) == (code, "rd_str")
    assert str(error) == "rd_str: " + tavrix.describe_result(code)
