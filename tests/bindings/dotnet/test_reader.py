"""The Reader of Tavrix.cs against the simulated reader."""
import pytest

from conftest import PORT_STEM
from mono import group


def test_a_session_on_a_4442_card(simulated_reader):
    assert group("session", simulated_reader().port) == []


def test_a_wrong_code_says_how_many_attempts_it_left(simulated_reader):
    assert group("wrong-code", simulated_reader().port) == []


# Each run is a process of its own, so a persistent fault meets a line that
# no earlier failure left unsure.
@pytest.mark.parametrize("fault, check, select", [
    ("pass", "none", "none"),
    ("silent", "LinkException 4 hand_shake", "LinkException 4 sele_card"),
    ("badcheck", "VerifyException 10 hand_shake", "VerifyException 10 sele_card"),
    ("result:0x66", "VerifyException 10 hand_shake", "ReaderRefusedException 102 sele_card"),
])
def test_what_a_failing_exchange_throws(simulated_reader, fault, check, select):
    assert group("check", simulated_reader("--fault", fault).port) == [check, select]


def test_a_named_device_is_opened_on_a_port_where_nothing_is(simulated_reader, free_port):
    assert group("device", free_port, simulated_reader().port) == []


def test_a_port_where_nothing_is(free_port):
    message = (f"PortNotFoundException 4 init_com COM{free_port}: init_com: COM{free_port} "
               f"({PORT_STEM}{free_port - 1}): no such file or directory (errno 2)")
    assert group("nothing-there", free_port) == [message, message]


@pytest.mark.parametrize("fault, cause", [
    ("silent", "no reply within 1000 ms"),
    ("badcheck", "the reply came whole, but its check byte is wrong"),
])
def test_a_failure_says_the_device_and_the_librarys_cause(simulated_reader, fault, cause):
    simulator = simulated_reader("--fault", fault)
    [message] = group("cause", simulator.port)
    assert message.startswith(f"COM{simulator.port}: hand_shake: HANDSHAKE ")
    assert message.endswith(cause) or cause in message


def test_a_null_argument_names_itself(simulated_reader):
    assert group("null-arguments", simulated_reader().port) == []


def test_dispose_closes_the_port_and_one_reader_is_open_at_a_time(simulated_reader):
    assert group("closing", simulated_reader().port, simulated_reader().port) == []


def test_a_guest_card(simulated_reader):
    assert group("guest", simulated_reader("--guest-card", "5B16E2").port) == []


def test_a_card_that_is_no_guest_card(simulated_reader):
    assert group("no-guest-card", simulated_reader().port) == []
