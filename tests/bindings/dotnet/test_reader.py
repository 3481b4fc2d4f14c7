"""The Reader of Tavrix.cs against the simulated reader."""
import pytest

from mono import group


def test_a_session_on_a_4442_card(simulated_reader):
    assert group("session", simulated_reader().port) == []


def test_a_wrong_code_costs_an_attempt(simulated_reader):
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


def test_a_port_where_nothing_is(free_port):
    message = (f"LinkException 4 init_com: cannot open COM{free_port}: it is absent, "
               "or in use by another program")
    assert group("nothing-there", free_port) == [message, message]


def test_dispose_closes_the_port_and_one_reader_is_open_at_a_time(simulated_reader):
    assert group("closing", simulated_reader().port, simulated_reader().port) == []


def test_a_guest_card(simulated_reader):
    assert group("guest", simulated_reader("--guest-card", "5B16E2").port) == []


def test_a_card_that_is_no_guest_card(simulated_reader):
    assert group("no-guest-card", simulated_reader().port) == []
