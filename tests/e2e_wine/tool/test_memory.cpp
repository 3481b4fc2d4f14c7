// tavrix.exe read, write and dump of a 4442 card, on the console and
// through files: the Windows C runtime must keep every byte of a file as
// it is (CR, LF and Ctrl-Z included).
#include "harness/tool_messages.h"
#include "wine_tool.h"

using namespace e2e;

namespace {

// Bytes that a text-mode file would change: LF, CR LF, Ctrl-Z, NUL.
const std::string TEXT_MODE_BYTES("\x0A\x41\x0D\x0A\x1A\x00\x42\x0D", 8);

}  // namespace

class ToolMemory : public WineToolTest {};

TEST_F(ToolMemory, ReadShowsAHexdumpOrHexText) {
    // Reading 26 bytes gives one full row of 16 and a short row of 10, so the padding that keeps
    // the text column aligned is compared too. 7E and 20 are the two ends of printable ASCII and
    // must show as themselves, while the control bytes show as dots.
    reader().control("setmem 0x10 " + packed(spaced_hex(TEXT_MODE_BYTES)) + "7E20");
    Finished run = tool({"read", "0", "26"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "0000  A2 13 10 91 FF FF FF FF FF FF FF FF FF FF FF FF  |................|\n"
              "0010  0A 41 0D 0A 1A 00 42 0D 7E 20                    |.A....B.~ |\n");
    EXPECT_EQ(run.err, "");

    run = tool({"read", "0x10", "10", "--hex"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "0A410D0A1A00420D7E20\n");
}

TEST_F(ToolMemory, WriteNeedsTheCodeAndReadsBack) {
    // Without a code the card refuses the write, and the simulator must still hold the FF bytes of
    // a fresh card.
    Finished run = tool({"write", "0x20", "A1B2C3"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: writing 3 bytes at 0x0020: " + refused(0x55) + LOCKED_HINT + "\n");
    EXPECT_EQ(reader().control_line("mem 0x20 3"), "FF FF FF");

    run = tool({"write", "0x20", "A1B2C3", "--code", "112233"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, CODE_REFUSED + "\n");

    // Lower case and spaces in the data are accepted. The control channel then looks at the memory
    // without going through the tool, so a wrong --verify could not hide a lost write.
    run = tool({"write", "0x20", "a1 b2 c3", "--code", "FFFFFF", "--verify"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote 3 bytes at 0x0020, read back and verified\n");
    EXPECT_EQ(reader().control_line("mem 0x20 3"), "A1 B2 C3");
    run = tool({"read", "0x20", "3", "--hex"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "A1B2C3\n");
}

TEST_F(ToolMemory, FilesKeepEveryByte) {
    put_file("data.bin", TEXT_MODE_BYTES);
    // Read in text mode, the file would shrink to 0A 41 0A: CR LF becomes LF and Ctrl-Z ends the
    // input. The count of 8 and the stored bytes both rule that out.
    Finished run = tool({"write", "0x40", "--file", "data.bin", "--code", "FFFFFF"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote 8 bytes at 0x0040\n");
    EXPECT_EQ(reader().control_line("mem 0x40 8"), spaced_hex(TEXT_MODE_BYTES));

    // The opposite direction: a text-mode write would put a CR before each of the two LFs and make
    // the file 10 bytes long.
    run = tool({"read", "0x40", "8", "-o", "span.bin"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "read 8 bytes at 0x0040: 8 bytes written to span.bin\n");
    EXPECT_EQ(file_text("span.bin"), TEXT_MODE_BYTES);
}

TEST_F(ToolMemory, DumpReadsTheWholeCard) {
    // These 16 bytes end at address 255, so a dump that stops short of the last byte shows up in
    // row 15.
    reader().control("setmem 0xF0 00112233445566778899AABBCCDDEEFF");
    reader().control("setmem 0x80 " + packed(spaced_hex(TEXT_MODE_BYTES)));
    const std::string card = reader().control_line("mem 0 256");

    Finished run = tool({"dump"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 16u) << run.out;
    EXPECT_EQ(lines[0], "0000  A2 13 10 91 FF FF FF FF FF FF FF FF FF FF FF FF  |................|");
    EXPECT_EQ(lines[8], "0080  0A 41 0D 0A 1A 00 42 0D FF FF FF FF FF FF FF FF  |.A....B.........|");
    // Only 22 to 77 are printable here; 00, 11 and everything from 88 up become dots.
    EXPECT_EQ(lines[15], "00F0  00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF  |..\"3DUfw........|");

    run = tool({"dump", "--hex"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, packed(card) + "\n");

    run = tool({"dump", "-o", "card.bin"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "dumped the 4442 card: 256 bytes written to card.bin\n");
    EXPECT_EQ(spaced_hex(file_text("card.bin")), card);
}
