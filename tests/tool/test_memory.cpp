// tavrix read, write, dump and restore against simulated cards, on the
// console and through files. A file keeps every byte as it is: the bytes
// that a text-mode file would change (CR, LF, Ctrl-Z, NUL) included.
#include <cstdio>
#include <fstream>
#include <string>

#include "tool_messages.h"
#include "tool_scenario.h"

using namespace e2e;

namespace {

// Bytes that a text-mode file would change: LF, CR LF, Ctrl-Z, NUL.
const std::string TEXT_MODE_BYTES("\x0A\x41\x0D\x0A\x1A\x00\x42\x0D", 8);

// A card image with a recognisable pattern.
std::string pattern_image(size_t size, unsigned seed) {
    // Byte i is (i * 7 + seed) mod 256, so seed 3 gives 03 0A 11 and so on. As 7 is odd, any 256
    // bytes in a row all differ, and a shifted or lost byte shows up in a comparison. The pattern
    // starts over after 256 bytes.
    std::string image(size, '\0');
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return image;
}

}  // namespace

TEST_F(ToolMemory, ReadShowsAHexdumpHexTextOrAFile) {
    start_reader();
    // The eight special bytes land at 0x10 to 0x17 and 7E 20 at 0x18 and 0x19, so the read of 26
    // bytes from 0 ends exactly on the last byte set here.
    reader().control("setmem 0x10 " + packed(spaced_hex(TEXT_MODE_BYTES)) + "7E20");
    Finished run = tool({"read", "0", "26"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The second row holds only 10 bytes, and its hex part is padded so that the text column stays
    // in line. Control bytes and FF show as dots, while 7E and the space 20 show as themselves.
    EXPECT_EQ(run.out,
              "0000  A2 13 10 91 FF FF FF FF FF FF FF FF FF FF FF FF  |................|\n"
              "0010  0A 41 0D 0A 1A 00 42 0D 7E 20                    |.A....B.~ |\n");
    EXPECT_EQ(run.err, "");

    // The same ten bytes are asked for with a hex address here and with decimal 16 below, so both
    // notations are covered.
    run = tool({"read", "0x10", "10", "--hex"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "0A410D0A1A00420D7E20\n");

    const std::string file = scratch("span.bin");
    run = tool({"read", "16", "10", "--output", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "read 10 bytes at 0x0010: 10 bytes written to " + file + "\n");
    // The message only claims ten bytes; the file itself must hold exactly those, with no CR added
    // before an LF and no stop at Ctrl-Z or NUL.
    EXPECT_EQ(file_text(file), TEXT_MODE_BYTES + "\x7E\x20");
}

TEST_F(ToolMemory, ReadRejectsSpansOutsideTheCardBeforeTouchingIt) {
    // The spans miss by little: 0xFE + 4 = 258 on a 256-byte card, and 100 + 29 = 129 on a
    // 128-byte one. A length of 257 is refused by the length limit and not as a span outside the
    // card, so that message differs.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"read", "0xFE", "4"}, "tavrix: 4 bytes at 0x00FE lie outside the 256-byte 4442 card\n"},
        {{"--card", "24c01a", "read", "100", "29"},
         "tavrix: 29 bytes at 0x0064 lie outside the 128-byte 24c01a card\n"},
        {{"read", "0xZZ", "4"}, "tavrix: the address must be a number (decimal, or hex with 0x): \"0xZZ\"\n"},
        {{"read", "0", "257"}, "tavrix: the length 257 is above 256\n"},
        {{"read", "0", "0"}, "tavrix: the length must be at least 1\n"},
    };
    start_reader();
    for (const auto& c : cases) {
        const Finished run = tool(c.args);
        EXPECT_EQ(run.status, 4) << c.err;
        EXPECT_EQ(run.err, c.err);
    }
    // Checked once after the loop: the list of requests must still be empty, so none of the
    // rejected commands sent a frame.
    EXPECT_TRUE(reader().requests().empty());
}

TEST_F(ToolMemory, ReadReportsTheReadersRefusalAndSilence) {
    start_reader();
    reader().control("card remove");
    Finished run = tool({"read", "0", "4"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: card power on: " + refused(0x50) + "\n");

    reader().control("card insert 24c02");
    run = tool({"read", "0", "4"});  // a 4442 read on a 24c02 card
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: reading 4 bytes at 0x0000: " + refused(0x52) + "\n");

    reader().control("fault silent");
    run = tool({"--card", "24c02", "read", "0", "4"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tavrix: card power on: power_on: POWER on: " + NO_REPLY + "\n" + next_line(CHECK_THE_LINE));
}

TEST_F(ToolMemory, WriteNeedsTheCodeOnA4442) {
    start_reader();
    Finished run = tool({"write", "0x20", "A1B2C3"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: writing 3 bytes at 0x0020: " + refused(0x55) + LOCKED_HINT + "\n");
    EXPECT_EQ(reader().control_line("mem 0x20 3"), "FF FF FF");

    run = tool({"write", "0x20", "A1B2C3", "--code", "112233"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, CODE_REFUSED + "; 2 attempts left\n");

    run = tool({"write", "0x20", "a1 b2 c3", "--code", "FFFFFF", "--verify"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote 3 bytes at 0x0020, read back and verified\n");
    EXPECT_EQ(reader().control_line("mem 0x20 3"), "A1 B2 C3");
    run = tool({"read", "0x20", "3", "--hex"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "A1B2C3\n");
}

TEST_F(ToolMemory, WriteTakesHexTextOrAFile) {
    start_reader("24c02");
    const std::string data = pattern_image(40, 3);
    const std::string file = scratch("data.bin");
    put_file(file, data);
    Finished run = tool({"--card", "24c02", "write", "200", "--file", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote 40 bytes at 0x00C8\n");
    EXPECT_EQ(reader().control_line("mem 200 40"), spaced_hex(data));

    const struct {
        std::vector<std::string> args;
        std::string err;
    } bad[] = {
        {{"write", "0", "A1B2G3"}, "tavrix: bad hex text in the data at pair 3\n"},
        {{"write", "0", "A1B"}, "tavrix: hex text in the data has an odd number of digits (3)\n"},
        {{"write", "0", "A1", "--file", file}, "tavrix: give the data either as hex text or with --file, not both\n"},
        {{"write", "0"},
         "tavrix: no data to write was given: give it as hex text after the address (tavrix write 0 "
         "A1B2C3) or from a file with --file FILE\n"},
        {{"write", "250", "--file", file}, "tavrix: 40 bytes at 0x00FA lie outside the 256-byte 24c02 card\n"},
        {{"write", "0", "--file", scratch("missing.bin")},
         "tavrix: cannot read " + scratch("missing.bin") + ": No such file or directory\n"},
    };
    reader().control("clear");
    for (const auto& c : bad) {
        std::vector<std::string> args = {"--card", "24c02"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        run = tool(args);
        EXPECT_EQ(run.status, 4) << c.err;
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_TRUE(reader().requests().empty());
}

TEST_F(ToolMemory, FilesKeepEveryByte) {
    start_reader();
    const std::string data = scratch("data.bin");
    put_file(data, TEXT_MODE_BYTES);
    Finished run = tool({"write", "0x40", "--file", data, "--code", "FFFFFF"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote 8 bytes at 0x0040\n");
    // Looking into the card's memory between the write and the read keeps a byte changed on the
    // way in from being hidden by the opposite change on the way out.
    EXPECT_EQ(reader().control_line("mem 0x40 8"), spaced_hex(TEXT_MODE_BYTES));

    const std::string span = scratch("span.bin");
    run = tool({"read", "0x40", "8", "-o", span});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "read 8 bytes at 0x0040: 8 bytes written to " + span + "\n");
    EXPECT_EQ(file_text(span), TEXT_MODE_BYTES);
}

TEST_F(ToolMemory, DumpReadsTheWholeCard) {
    start_reader();
    // The two spans are chosen to fill known rows of the dump: 0x80 / 16 is row 8, and 0xF0 / 16
    // is row 15, the last one.
    reader().control("setmem 0xF0 00112233445566778899AABBCCDDEEFF");
    reader().control("setmem 0x80 " + packed(spaced_hex(TEXT_MODE_BYTES)));
    // Taken after both setmem calls, so this copy is what the hex and file dumps below must match.
    const std::string card = reader().control_line("mem 0 256");

    Finished run = tool({"dump"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    // 256 bytes at 16 a row make 16 rows. This has to be an ASSERT, because the lines after it
    // index up to row 15.
    ASSERT_EQ(lines.size(), 16u) << run.out;
    EXPECT_EQ(lines[0], "0000  A2 13 10 91 FF FF FF FF FF FF FF FF FF FF FF FF  |................|");
    EXPECT_EQ(lines[8], "0080  0A 41 0D 0A 1A 00 42 0D FF FF FF FF FF FF FF FF  |.A....B.........|");
    EXPECT_EQ(lines[15], "00F0  00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF  |..\"3DUfw........|");

    run = tool({"dump", "--hex"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, packed(card) + "\n");

    const std::string file = scratch("card.bin");
    run = tool({"dump", "-o", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "dumped the 4442 card: 256 bytes written to " + file + "\n");
    EXPECT_EQ(spaced_hex(file_text(file)), card);
}

// A dump that breaks off says how far it got; the part is kept only when asked.
TEST_F(ToolMemory, ADumpThatFailsPartWaySaysHowMuchWasReadAndWritesNoFileUnlessAsked) {
    start_reader();
    reader().control("setmem 0 " + std::string(2 * 128, '5'));
    const std::string file = scratch("broken.bin");
    const std::string kept = file + ".partial";
    std::remove(file.c_str());  // from an earlier run
    std::remove(kept.c_str());
    // The library reads 32 bytes a request: the fifth READ is the tool's second piece.
    const std::string failed = "tavrix: reading 128 bytes at 0x0080: " + refused(0x52) + "; 128 of 256 bytes were read";
    const struct {
        std::vector<std::string> args;
        std::string err;
        bool kept;
    } cases[] = {
        {{"dump", "-o", file}, failed + ", and no file was written (--keep-partial keeps them in " + kept + ")\n", false},
        {{"dump"}, failed + ", and nothing was printed\n", false},
        {{"dump", "-o", file, "--keep-partial"}, failed + " and kept in " + kept + "; " + file + " was not written\n", true},
    };
    for (const auto& c : cases) {
        reader().control("fault result:0x52 on READ#5");
        const Finished run = tool(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::ifstream(file).is_open());
        EXPECT_EQ(std::ifstream(kept).is_open(), c.kept) << c.err;
        if (c.kept) {
            EXPECT_EQ(file_text(kept), std::string(128, '\x55'));
        }
        reader().control("fault none");
    }
    // The part is kept only where there is a file to name it after.
    EXPECT_EQ(tool({"dump", "--keep-partial"}).status, 3);
}

// A reader that stops answering in the middle of a dump: the library's
// cause, how far the dump got, no file, and the step for a silent reader.
TEST_F(ToolMemory, ADumpCutOffByASilentReaderSaysNoReplyCameAndWhatToCheck) {
    start_reader();
    const std::string file = scratch("silent.bin");
    std::remove(file.c_str());
    reader().control("fault silent on READ#5");  // the first request of the tool's second piece
    const Finished run = tool({"dump", "-o", file});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tavrix: reading 128 bytes at 0x0080: srd_4442: READ zone 0 address 0x0080 count 32: " +
                           NO_REPLY + "; 128 of 256 bytes were read, and no file was written (--keep-partial keeps "
                           "them in " + file + ".partial)\n" + next_line(CHECK_THE_LINE));
    EXPECT_FALSE(std::ifstream(file).is_open());
    EXPECT_FALSE(std::ifstream(file + ".partial").is_open());
}

TEST_F(ToolMemory, DumpOfEachCardTypeReadsItsSize) {
    const struct {
        const char* type;
        size_t size;
        size_t hidden;  // last bytes that read as zeros: a 4428's code while locked
    } cases[] = {{"4432", 256, 0},   {"4428", 1024, 2}, {"24c01a", 128, 0},
                 {"24c04", 512, 0},  {"24c08", 1024, 0}, {"24c64", 8192, 0}};
    for (const auto& c : cases) {
        // The reader is started anew for each type, so the simulated card matches the --card
        // option given below.
        start_reader(c.type);
        const std::string image = pattern_image(c.size, 5);
        // Only the first and last 64 bytes are set, which shows that the dump starts at address 0
        // and reaches the end of the card. On the 128-byte card the two spans meet and cover it
        // all.
        reader().control("setmem 0 " + packed(spaced_hex(image.substr(0, 64))));
        reader().control("setmem " + std::to_string(c.size - 64) + " " +
                         packed(spaced_hex(image.substr(c.size - 64))));
        const std::string file = scratch(std::string(c.type) + ".bin");
        const Finished run = tool({"--card", c.type, "dump", "-o", file});
        EXPECT_EQ(run.status, 0) << c.type << run.err;
        const std::string dumped = file_text(file);
        // An ASSERT, since substr throws when its start lies past the end of a dump that came out
        // too short.
        ASSERT_EQ(dumped.size(), c.size) << c.type;
        EXPECT_EQ(dumped.substr(0, 64), image.substr(0, 64)) << c.type;
        // For the 4428 the tail starts at 960 and 62 of its bytes are compared, up to 1021; bytes
        // 1022 and 1023 must then be zeros. With hidden at 0 the full 64 bytes are compared and
        // the last check compares two empty strings.
        EXPECT_EQ(dumped.substr(c.size - 64, 64 - c.hidden), image.substr(c.size - 64, 64 - c.hidden)) << c.type;
        EXPECT_EQ(dumped.substr(c.size - c.hidden), std::string(c.hidden, '\0')) << c.type;
    }
}

TEST_F(ToolMemory, The4418And102And1604ReadAndWriteTheirWholeMap) {
    const struct {
        const char* type;
        const char* address;
        const char* data;
        const char* code;  // presented first, or ""
        std::string out;
        size_t size;
    } cases[] = {
        {"4418", "1021", "AA BB CC", "", "wrote 3 bytes at 0x03FD, read back and verified\n", 1024},
        {"102", "22", "00 0F", "F0F0", "wrote 2 bytes at 0x0016, read back and verified\n", 196},
        {"1604", "2040", "12 34", "F0F0", "wrote 2 bytes at 0x07F8, read back and verified\n", 2048},
    };
    for (const auto& c : cases) {
        start_reader(c.type);
        std::vector<std::string> args = {"--card", c.type, "write", c.address, c.data, "--verify"};
        if (*c.code) args.insert(args.end(), {"--code", c.code});
        Finished run = tool(args);
        EXPECT_EQ(run.status, 0) << c.type << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(reader().control_line(std::string("mem ") + c.address + " 2"), std::string(c.data).substr(0, 5));

        const std::string file = scratch(std::string(c.type) + ".bin");
        run = tool({"--card", c.type, "dump", "-o", file});
        EXPECT_EQ(run.status, 0) << c.type << run.err;
        EXPECT_EQ(file_text(file).size(), c.size) << c.type;
    }
}

TEST_F(ToolMemory, A102TakesWritesOnlyWithItsCodeAndNoRestore) {
    start_reader("102");
    Finished run = tool({"--card", "102", "write", "22", "00"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: writing 1 byte at 0x0016: " + refused(0x55) +
                           " (a 102 card takes writes only after its code: give --code)\n");
    // Its fabrication zone stays as it is.
    run = tool({"--card", "102", "write", "0", "00", "--code", "F0F0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: writing 1 byte at 0x0000: " + refused(0x5D) + "\n");

    const std::string file = scratch("image.bin");
    put_file(file, std::string(196, '\xFF'));
    run = tool({"--card", "102", "restore", file, "--code", "F0F0"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err,
              "tavrix: a 102 card can only clear bits in a write (an erase sets them), so a restore cannot bring "
              "back what was written since its dump: write its zones with 'write' instead\n");
}

TEST_F(ToolMemory, CardTypesAreTakenInAnyCaseAndListed) {
    start_reader("24c64");
    reader().control("setmem 0x1FF0 C0FFEE");
    Finished run = tool({"--card", "24C64", "read", "0x1FF0", "3", "--hex"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "C0FFEE\n");

    run = tool_as_is({"cards"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* line : {"4442    256 bytes, a code of 3 bytes, 3 attempts, protection bits\n",
                             "4418    1024 bytes, no code, protection bits\n",
                             "102     196 bytes, a code of 2 bytes, 4 attempts\n",
                             "        22-85      application zone 1\n",
                             "1604    2048 bytes, a code of 2 bytes, 8 attempts\n",
                             "24c64   8192 bytes, no code\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
}

TEST_F(ToolMemory, AFileThatCannotBeWrittenGivesTheSystemsReason) {
    start_reader();
    const std::string file = scratch("no-such-folder/card.bin");
    const Finished run = tool({"dump", "-o", file});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "tavrix: cannot write " + file + ": No such file or directory\n");
}

TEST_F(ToolMemory, RestoreWritesTheWholeCard) {
    start_reader();
    std::string image = pattern_image(256, 9);
    image.replace(0, 4, "\xA2\x13\x10\x91");
    const std::string file = scratch("image.bin");
    put_file(file, image);
    Finished run = tool({"restore", file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: writing 128 bytes at 0x0000: " + refused(0x55) + LOCKED_HINT + "\n");
    run = tool({"restore", file, "--code", "FFFFFF"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "restored 256 bytes of the 4442 card from " + file + "\n");
    EXPECT_EQ(reader().control_line("mem 0 256"), spaced_hex(image));

    // A file of another size is refused before the reader is touched; one
    // larger than the card is read no further than one byte past it.
    const struct {
        size_t size;
        std::string err;
    } wrong_sizes[] = {
        {100, file + " holds 100 bytes; a 4442 card holds 256"},
        {257, file + " holds more than 256 bytes; a 4442 card holds 256"},
        {1 << 20, file + " holds more than 256 bytes; a 4442 card holds 256"},
    };
    for (const auto& c : wrong_sizes) {
        put_file(file, pattern_image(c.size, 5));
        reader().control("clear");
        run = tool({"restore", file, "--code", "FFFFFF"});
        EXPECT_EQ(run.status, 4) << c.size;
        EXPECT_EQ(run.err, "tavrix: " + c.err + "\n");
        EXPECT_TRUE(reader().requests().empty()) << c.size;
    }
    EXPECT_EQ(reader().control_line("mem 0 256"), spaced_hex(image));
}

TEST_F(ToolMemory, RestoreOfA4428KeepsItsCounterAndCode) {
    start_reader("4428");
    const std::string image = pattern_image(1024, 1);  // its last bytes would be a counter and code
    const std::string file = scratch("image.bin");
    put_file(file, image);
    const Finished run = tool({"--card", "4428", "restore", file, "--code", "FFFF"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "restored 1021 bytes of the 4428 card from " + file + "\n");
    // 1024 - 3 = 1021: the last three addresses hold the counter and the two code bytes, and the
    // restore leaves them out.
    EXPECT_EQ(reader().control_line("mem 0 1021"), spaced_hex(image.substr(0, 1021)));
    // Had the image been written to its end, these bytes would be EC F3 FA, and the card would
    // from then on ask for the code F3FA instead of FFFF.
    EXPECT_EQ(reader().control_line("mem 1021 3"), "FF FF FF");
}
