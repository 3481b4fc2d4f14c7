"""The page in a real browser against the simulated reader: a 4442 card read,
a byte edited and written with the code, a wrong code, the frames of a read,
the guest card's record, a long read cancelled, the cipher."""
from __future__ import annotations

import os
import re
from pathlib import Path

import pytest

CODE = "FFFFFF"  # a fresh simulated 4442 card's code
# Whether this tree's library writes the frame log (TAVRIX_LOG) and opens
# the devices that TAVRIX_COMn name: until it does, the checks of what the
# log shows cannot apply.
LIBRARY_LOGS = (Path(os.environ.get("TAVRIX_SOURCE", "")) / "src" / "link" / "frame_log.cpp").exists()


def test_the_page_reads_a_4442_card_with_its_protected_bytes_marked(reader, console, browser):
    sim = reader()
    sim.control("setpm " + "0000" + "1" * 27 + "0")  # bytes 0-3 and 31 protected
    sim.control("setmem 16 48656C6C6F")              # "Hello" at 0x10
    page = browser(console(sim.port))
    assert page.text("state-port") == f"COM{sim.port} ({sim.link})"

    said = page.read_card()
    assert said == "read the whole 4442 card (256 bytes); protected bytes: 0-3, 31"
    assert [page.byte(a).text for a in range(4)] == ["A2", "13", "10", "91"]
    assert len(page.css("#memory-grid td.byte")) == 256
    protected = [int(td.get_attribute("data-address")) for td in page.css("#memory-grid td.byte.protected")]
    assert protected == [0, 1, 2, 3, 31]
    ascii_rows = [td.text for td in page.css("#memory-grid td.ascii")]
    assert ascii_rows[1] == "Hello..........."
    assert page.text("state-power") == "off"  # the read's card session has ended

    page.byte(2).click()  # a protected byte does not open for editing
    assert not page.css('#memory-grid td.byte[data-address="2"] input')
    assert "is protected" in page.text("memory-status")


def test_an_edited_byte_is_written_with_the_code_and_read_back(reader, console, browser):
    sim = reader()
    page = browser(console(sim.port))
    page.read_card()
    page.byte(0x20).click()
    cell = page.css('#memory-grid td.byte[data-address="32"] input')[0]
    cell.send_keys("5a\n")
    assert "edited" in page.byte(0x20).get_attribute("class")
    assert page.byte(0x20).text == "5A"
    page.type("write-code", CODE)
    page.click("write-bytes")

    assert page.status("memory-status", "wrote") == "wrote 1 byte at 0x0020, read back and verified"
    assert "edited" not in page.byte(0x20).get_attribute("class")
    assert sim.control("mem 32 2") == ["5A FF"]
    page.read_card()  # afresh from the card
    assert page.byte(0x20).text == "5A"
    assert page.css('#memory-grid td.ascii')[2].text.startswith("Z")


def test_a_wrong_code_shows_the_attempts_left_and_writes_nothing(reader, console, browser):
    sim = reader()
    page = browser(console(sim.port))
    page.read_card()
    page.byte(0x40).click()
    page.css('#memory-grid td.byte[data-address="64"] input')[0].send_keys("00\n")
    page.type("write-code", "123456")
    page.click("write-bytes")

    said = page.status("memory-status", "attempts left")
    assert said == "presenting the code: the reader refused the command: result byte 0x57; 2 attempts left"
    assert "error" in page.find("memory-status").get_attribute("class")
    page.wait_for(lambda: page.text("sec-attempts") == "2 attempts left", "the attempts left in the security memory")
    assert page.text("sec-counter") == "0x03"
    assert sim.control("mem 64 1") == ["FF"]
    assert "edited" in page.byte(0x40).get_attribute("class")  # kept for another try

    page.type("present-code", CODE)  # the right code restores the counter
    page.click("present")
    assert page.status("security-status", "accepted") == \
        "the card accepted the code; error counter: 0x07, 3 attempts left"


def test_a_reader_gone_silent_shows_the_cause_and_the_next_step(reader, console, browser):
    sim = reader()
    page = browser(console(sim.port))
    sim.control("fault silent on READ#5")  # the tool's second piece of the card
    page.click("read-card")
    said = page.status("memory-status", "no reply")
    first, _, step = said.partition("\n")
    assert first.startswith("reading 128 bytes at 0x0080: ")
    assert ": READ zone 0 address 0x0080 count 32: no reply within 1000 ms; 128 of 256 bytes were read" in first
    assert step == ("Next: check the cable, the reader's power, and that this port is the reader's "
                    "('tavrix ports' shows the device of each port)")
    assert "error" in page.find("memory-status").get_attribute("class")


def code_sent(sim) -> bool:
    """Whether a request since the last clear presented a code (CHECK_CODE, 0x0B)."""
    return any(line.split()[:1] == ["H"] and line.split()[2] == "0B" for line in sim.control("frames"))


def test_the_security_panel_follows_every_code_that_went_to_the_card(reader, console, browser):
    sim = reader()
    page = browser(console(sim.port))
    page.type("present-code", "123456")
    page.click("present")
    page.status("security-status", "attempts left")
    page.wait_for(lambda: page.text("sec-attempts") == "2 attempts left", "the attempt the wrong code used")

    # The right code, given with a change, restores the counter: the panel says so.
    page.type("present-code", CODE)
    page.type("new-code", "123456")
    page.click("change")
    assert page.status("security-status", "changed") == "the code was changed"
    page.wait_for(lambda: page.text("sec-attempts") == "3 attempts left", "the counter the right code restored")
    assert sim.control("sm") == ["07 12 34 56"]


def test_a_cards_last_attempt_is_made_only_once_confirmed(reader, console, browser):
    sim = reader()
    sim.control("setsm 01FFFFFF")
    page = browser(console(sim.port))
    dialog = page.find("last-attempt")
    assert not dialog.is_displayed()
    page.type("present-code", "123456")

    # Held back: the page asks, and nothing goes to the card unless the person agrees.
    sim.control("clear")
    page.click("present")
    page.wait_for(dialog.is_displayed, "the question before the last attempt")
    assert page.text("last-attempt-text") == ("not presenting the code: 1 attempt left, and a wrong code would "
                                              "block the card for good (confirm to present it)")
    page.click("last-attempt-stop")
    assert page.status("security-status", "not presented") == \
        "the code was not presented: the card still has 1 attempt left"
    assert not dialog.is_displayed()
    assert not code_sent(sim)
    assert sim.control("sm") == ["01 FF FF FF"]

    page.click("present")
    page.wait_for(dialog.is_displayed, "the question again")
    page.click("last-attempt-go")
    said = page.status("security-status", "blocked")
    assert said == "presenting the code: the reader refused the command: result byte 0x57; " \
                   "no attempt left: the card is blocked for good"
    assert code_sent(sim)
    page.wait_for(lambda: page.text("sec-attempts") == "no attempt left: the card is blocked for good",
                  "the blocked card in the security panel")

    # A blocked card is named so, and gets no code at all.
    sim.control("clear")
    page.type("present-code", CODE)
    page.click("present")
    assert page.status("security-status", "blocked") == \
        "not presenting the code: no attempt left: the card is blocked for good"
    assert not dialog.is_displayed()
    assert not code_sent(sim)


def test_the_frames_panel_shows_the_reads_calls_and_frames(reader, console, browser):
    sim = reader()
    page = browser(console(sim.port))
    page.read_card()
    page.wait_for(lambda: [l for l in page.frames() if "done: read the whole" in l], "the read's end in the frames panel")
    rows = page.frame_rows()
    lines = [text for _, text in rows]
    begins = lines.index("-- read_card (operation 1) begins")
    ends = next(i for i, l in enumerate(lines) if l.startswith("-- read_card (operation 1) done: read the whole"))
    assert begins < ends
    read = rows[begins + 1:ends]
    if not LIBRARY_LOGS:
        assert read == []
        pytest.skip("this library writes no frame log")
    # The library's log of the read, as the console read it: each call with
    # its result in words, each frame decoded, in the order they passed.
    assert {kind for kind, _ in read} <= {"call", "frame", "note"}, read
    calls = [text for kind, text in read if kind == "call"]
    frames = [text for kind, text in read if kind == "frame"]
    assert any(l.startswith("srd_4442(") and l.endswith("→ success") for l in calls), read
    assert any(l.startswith("rd_pmbit(") and l.endswith("→ success") for l in calls), read
    requests = [l for l in frames if l.startswith("host->reader READ ")]
    replies = [l for l in frames if l.startswith("reader->host data reply")]
    assert requests and replies, read
    assert "| 80 00 A2 13 10 91" in replies[0]  # the card's first bytes, as they came
    # The same requests as the simulator saw them, one line each.
    seen = [f for f in sim.control("frames") if f.startswith("H 80 08 ")]
    assert len(requests) == len(seen)


@pytest.mark.skipif(not LIBRARY_LOGS, reason="this library does not read TAVRIX_COMn")
def test_device_names_the_device_that_the_port_opens(reader, console, browser):
    sim = reader()
    other = sim.port % 8 + 1  # another port, whose own device the console never opens
    page = browser(console(other, "--device", sim.link))
    assert page.text("state-device") == f"{sim.link} (TAVRIX_COM{other})"
    page.click("check")
    assert page.status("reader-status", "answers").endswith(": the reader answers (handshake and inquire)")
    page.wait_for(lambda: "the reader answers" in page.text("state-check"), "the check in the reader's state")


def test_the_guest_cards_record_is_read_as_fields_and_written(reader, console, browser):
    record = "".join(f"{i:02X}" for i in range(1, 30)) + "05"  # plain bytes 1-29, sequence 05
    sim = reader("--guest-card", "123456", "--guest-entry", "2", "--guest-record", record)
    page = browser(console(sim.port))
    page.click("guest-read")
    assert page.status("guest-status", "read the guest card") == \
        "read the guest card: block 0, block 1 and the record"
    assert page.text("guest-header") == "A2 13 10 91 (a 4442 card)"
    assert page.text("guest-directory") == "00 FF 14 FF FF FF FF"  # entry 0 block 1, entry 2 the record
    assert page.text("guest-record-address") == "entry 2, address 96"
    assert page.text("guest-record-mark") == "14"
    assert page.find("guest-record-data").get_attribute("value") == record[:58]
    assert page.text("guest-record-sequence") == "05"

    page.type("guest-record-data", "AB" + record[2:58])
    page.type("guest-code", "123456")
    page.click("guest-write")
    assert page.status("guest-status", "written") == "the guest card was written and its record read back"
    page.wait_for(lambda: page.text("guest-record-sequence") == "06", "the sequence byte raised by the write")
    assert page.find("guest-record-data").get_attribute("value") == "AB" + record[2:58]

    page.type("guest-code", "654321")  # a wrong card code: refused where it was given
    page.click("guest-write")
    assert "writing the guest card: the reader refused the command: result byte 0x57" in \
        page.status("guest-status", "refused")


def test_a_long_read_shows_its_progress_and_stops_when_cancelled(reader, console, browser):
    sim = reader("--card", "24c64", "--pace")  # 8 KiB at 9600 baud: seconds
    page = browser(console(sim.port, "--card", "24c64"))
    page.click("read-card")
    page.wait_for(lambda: 0 < float(page.find("read-progress").get_attribute("value") or 0), "some progress")
    assert page.find("read-progress").get_attribute("max") == "8192"
    # The bytes so far, the rate and the time left, as the command line's bar says them.
    page.wait_for(lambda: re.search(r"\d+/8192 bytes, \d+ B/s, \d+ (s|min \d\d s) left$", page.text("memory-status")),
                  "the read's pace in its status")
    page.click("read-cancel")
    assert page.status("memory-status", "cancelled") == "cancelled"
    assert not page.css("#memory-grid td.byte")
    done = float(page.find("read-progress").get_attribute("value"))
    assert 0 < done < 8192
    page.wait_for(lambda: page.text("state-power") == "off", "the card powered off after the cancel")


def test_codes_are_masked_until_shown(reader, console, browser):
    sim = reader()
    page = browser(console(sim.port))
    for field, show in (("write-code", "write-code-show"), ("present-code", "present-code-show"),
                        ("new-code", "new-code-show"), ("guest-code", "guest-code-show"),
                        ("cipher-key", "cipher-key-show")):
        assert page.find(field).get_attribute("type") == "password"
        page.click(show)
        assert page.find(field).get_attribute("type") == "text"
        page.click(show)
        assert page.find(field).get_attribute("type") == "password"
    page.type("present-code", CODE)
    page.click("present")
    page.status("security-status", "accepted")
    assert page.text("sec-code") == "******"  # read after the code was presented
    page.click("sec-code-show")
    assert page.text("sec-code") == CODE


def test_the_cipher_enciphers_and_deciphers_hex_text(reader, console, browser):
    sim = reader()
    page = browser(console(sim.port))
    page.type("cipher-key", "1A2B3C")
    page.type("cipher-text", "000102 030405")
    page.click("encipher")
    page.status("cipher-status", "enciphered")
    enciphered = page.text("cipher-result")
    assert re.fullmatch(r"[0-9A-F]{12}", enciphered) and enciphered != "000102030405"
    page.type("cipher-text", enciphered)
    page.click("decipher")
    page.status("cipher-status", "deciphered")
    assert page.text("cipher-result") == "000102030405"
    page.type("cipher-text", "0001")
    page.click("encipher")
    assert page.status("cipher-status", "groups") == \
        "the data is whole groups of 3 bytes (a multiple of 6 hex digits); it has 4 digits"
