// The .NET declarations and Reader against libtavrix.so and the simulator,
// run by test_dotnet.py: one group of cases a run, on the COM numbers given.
//
//   mono TavrixTests.exe GROUP [PORT ...]
//
// Groups that report print lines for the test to compare; groups that
// check print "FAIL ..." for each broken expectation and exit with their
// count.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using Tavrix;

static class TavrixTests
{
    static int failures;

    static void Expect(bool holds, string what)
    {
        if (holds) return;
        failures++;
        Console.WriteLine("FAIL " + what);
    }

    static void Same(byte[] actual, byte[] expected, string what)
    {
        Expect(actual.SequenceEqual(expected), what + ": " + Hex(actual) + ", not " + Hex(expected));
    }

    static string Hex(byte[] bytes) { return BitConverter.ToString(bytes).Replace("-", ""); }

    static byte[] Bytes(string hex)
    {
        return Enumerable.Range(0, hex.Length / 2).Select(i => Convert.ToByte(hex.Substring(2 * i, 2), 16)).ToArray();
    }

    // "Kind code call" of what the action threw, or "none".
    static string Thrown(Action action)
    {
        try
        {
            action();
            return "none";
        }
        catch (TavrixException e)
        {
            return e.GetType().Name + " " + e.Code + " " + e.Call;
        }
    }

    // Every DllImport resolved against the library without being called.
    static void Declarations()
    {
        foreach (MethodInfo method in typeof(Native).GetMethods(BindingFlags.Public | BindingFlags.Static))
        {
            if ((method.Attributes & MethodAttributes.PinvokeImpl) == 0) continue;
            try
            {
                Marshal.Prelink(method);
                Console.WriteLine(method.Name + " " + method.GetParameters().Length);
            }
            catch (Exception e)
            {
                Console.WriteLine("FAIL " + method.Name + ": " + e.Message);
                failures++;
            }
        }
    }

    // For each code on standard input: "code<TAB>exception class<TAB>message".
    static void Messages()
    {
        string line;
        while ((line = Console.ReadLine()) != null)
        {
            int code = int.Parse(line);
            Console.WriteLine(code + "\t" + Results.ExceptionFor(code, "rd_str").GetType().Name + "\t" + Results.Describe(code));
        }
    }

    static void Session(int port)
    {
        using (Reader reader = Reader.Open(port))
        {
            reader.Check();
            reader.Power(true);
            reader.Select(Native.CARD_4442);
            Same(reader.Read(0, 8), Bytes("A2131091FFFFFFFF"), "the card's first bytes");
            Same(reader.Security(), Bytes("07000000"), "the security memory before the code");
            Same(reader.Protection(), Enumerable.Repeat((byte)1, 32).ToArray(), "the protection bits");
            string locked = Thrown(() => reader.Write(0x40, Bytes("DEAD")));
            Expect(locked == "ReaderRefusedException 85 wr_str", "a write before the code: " + locked);
            try
            {
                reader.Write(0x40, Bytes("DEAD"));
            }
            catch (TavrixException e)
            {
                Expect(e.Message == "COM" + port + ": wr_str: WRITE zone 0 address 0x0040 count 2: the reader refused "
                                    + "the command: result byte 0x55", "the message: " + e.Message);
                Expect(e.Device == "COM" + port, "the device: " + e.Device);
            }
            reader.PresentCode(Bytes("FFFFFF"));
            reader.Write(0x40, Bytes("DEADBEEF"));
            Same(reader.Read(0x3E, 8), Bytes("FFFFDEADBEEFFFFF"), "the bytes written");
            Same(reader.Security(), Bytes("07FFFFFF"), "the security memory after the code");
            Same(reader.Read(0, 0), new byte[0], "an empty read");

            // The declarations' marshalling: hex text out and in, integers stored.
            var text = new byte[8];
            Expect(Native.rd_asc(0, 0, 4, text) == 0 && Encoding.ASCII.GetString(text) == "A2131091",
                   "rd_asc: " + Encoding.ASCII.GetString(text));
            Expect(Native.wr_asc(0, 0x50, 2, "c0de") == 0, "wr_asc");
            Same(reader.Read(0x50, 2), Bytes("C0DE"), "what wr_asc wrote");
            int powered = 7;
            Expect(Native.get_status(Native.TAVRIX_DEVICE_HANDLE, ref powered) == 0 && powered == 1, "get_status stored " + powered);
            var version = new byte[6];
            Expect(Native.srd_ver(0, 6, version) == 0 && Encoding.ASCII.GetString(version) == "QX-MEM", "srd_ver");
            reader.Power(false);
            string unpowered = Thrown(() => reader.Read(0, 1));
            Expect(unpowered == "ReaderRefusedException 81 rd_str", "a read without power: " + unpowered);
        }
    }

    // Each wrong code says how many attempts it left, down to a card blocked for
    // good, which then refuses the code at once.
    static void WrongCode(int port)
    {
        using (Reader reader = Reader.Open(port))
        {
            reader.Power(true);
            string refusal = ": chk_sc_str: DATA 3 bytes for CHECK_CODE: the reader refused the command: result byte 0x57";
            var expected = new[] {
                Tuple.Create(2, refusal + "; 2 attempts left"),
                Tuple.Create(1, refusal + "; 1 attempt left"),
                Tuple.Create(0, refusal + "; the card is now blocked for good"),
                Tuple.Create(0, ": chk_sc_str: CHECK_CODE zone 0 length 3: the reader refused the command: result byte 0x58"
                                + "; the card is now blocked for good"),
            };
            foreach (var next in expected)
            {
                try
                {
                    reader.PresentCode(Bytes("123456"));
                    Expect(false, "a wrong code was taken");
                }
                catch (CodeRefusedException e)
                {
                    Expect(e.AttemptsLeft == next.Item1, "attempts left " + e.AttemptsLeft + ", not " + next.Item1);
                    Expect(e.Message == "COM" + port + next.Item2, "the message: " + e.Message);
                }
            }
            Expect(reader.Security()[0] == 0x00, "the counter of a blocked card");
        }
    }

    // The message of what Check threw: the device and the library's cause.
    static void Cause(int port)
    {
        using (Reader reader = Reader.Open(port))
        {
            try
            {
                reader.Check();
                Console.WriteLine("none");
            }
            catch (TavrixException e)
            {
                Console.WriteLine(e.Message);
            }
        }
    }

    // A null where bytes are due names the argument and what it takes.
    static void NullArguments(int port)
    {
        using (Reader reader = Reader.Open(port))
        {
            var calls = new Dictionary<string, Action>
            {
                { "code: takes the code's bytes (3 on a 4442 card, 2 on a 4428), not null", () => reader.PresentCode(null) },
                { "data: takes the bytes to write, not null", () => reader.Write(0x40, null) },
                { "data: takes the guest card's 96 bytes, not null", () => reader.GuestCard(Bytes("5B16E2")).Write(null) },
                { "text: takes bytes, groups of 3, not null", () => Tavrix.Cipher.Encrypt(null, Bytes("010203")) },
                { "key: takes the key's 3 bytes, not null", () => Tavrix.Cipher.Decrypt(Bytes("010203"), null) },
            };
            foreach (var call in calls)
            {
                try
                {
                    call.Value();
                    Expect(false, call.Key + ": nothing thrown");
                }
                catch (ArgumentNullException e)
                {
                    Expect(e.Message.StartsWith(call.Key), "the message: " + e.Message);
                    Expect(call.Key.StartsWith(e.ParamName + ": "), "the argument: " + e.ParamName);
                }
            }
        }
    }

    // What Check and Select threw; then the port is closed.
    static void Check(int port)
    {
        using (Reader reader = Reader.Open(port))
        {
            Console.WriteLine(Thrown(reader.Check));
            Console.WriteLine(Thrown(() => reader.Select(Native.CARD_4442)));
        }
    }

    // A port where nothing is, told the simulator's link as its device.
    static void Device(int port, int simulated)
    {
        string device = Environment.GetEnvironmentVariable("TAVRIX_TEST_PORT_STEM") + (simulated - 1);
        using (Reader reader = Reader.Open(port, device))
        {
            reader.Check();
            reader.Power(true);
            reader.Select(Native.CARD_4442);
            Same(reader.Read(0, 4), Bytes("A2131091"), "the named device's card");
        }
    }

    // The reader through the network endpoint that TAVRIX_TEST_ENDPOINT names,
    // opened on a port where nothing is; its bytes at 0x80 hold 0xFF.
    static void Endpoint(int port)
    {
        string endpoint = Environment.GetEnvironmentVariable("TAVRIX_TEST_ENDPOINT");
        using (Reader reader = Reader.Open(port, endpoint))
        {
            reader.Check();
            reader.Power(true);
            reader.Select(Native.CARD_4442);
            Same(reader.Read(0x80, 10), Bytes("FF00FFFF7E80FFFFFF01"), "the bytes through " + endpoint);
            reader.PresentCode(Bytes("FFFFFF"));
            reader.Write(0x40, Bytes("FFFF00FF"));
            Same(reader.Read(0x3F, 6), Bytes("FFFFFF00FFFF"), "the bytes written through " + endpoint);
        }
    }

    static void NothingThere(int port)
    {
        for (int i = 0; i < 2; i++)  // the failed open left nothing held
        {
            try
            {
                Reader.Open(port).Dispose();
                Console.WriteLine("opened");
            }
            catch (TavrixException e)
            {
                Console.WriteLine(e.GetType().Name + " " + e.Code + " " + e.Call + " " + e.Device + ": " + e.Message);
            }
        }
    }

    static void Closing(int port, int other)
    {
        Reader first = null;
        try
        {
            using (first = Reader.Open(port)) throw new InvalidOperationException("the program failed");
        }
        catch (InvalidOperationException) { }
        bool disposed = false;
        try { first.Read(0, 1); } catch (ObjectDisposedException) { disposed = true; }
        Expect(disposed, "a closed reader refuses calls");
        first.Dispose();  // a second Dispose does nothing
        using (Reader again = Reader.Open(port))  // the port was released
        {
            again.Check();
            bool refused = false;
            try
            {
                Reader.Open(other);
            }
            catch (InvalidOperationException) { refused = true; }
            Expect(refused, "a second reader while one is open");
        }
        using (Reader second = Reader.Open(other)) second.Check();
        foreach (int bad in new[] { 0, 9 })
        {
            bool refused = false;
            try { Reader.Open(bad); } catch (ArgumentOutOfRangeException) { refused = true; }
            Expect(refused, "port " + bad);
        }
    }

    static void Guest(int port)
    {
        byte[] code = Bytes("5B16E2");
        using (Reader reader = Reader.Open(port))
        {
            GuestCard card = reader.GuestCard(code);
            byte[] data = card.Read();
            Expect(data.Length == 96 && data[32] == 0x00 && data[64] == 0x14, "the guest card's layout: " + Hex(data));
            byte[] changed = (byte[])data.Clone();
            changed[65] = 0xCA;
            changed[66] = 0xFE;
            card.Write(changed);
            byte[] again = card.Read();
            Expect(again[65] == 0xCA && again[66] == 0xFE, "the record after the write: " + Hex(again));
            Expect(again[94] == (byte)(data[94] + 1), "the sequence byte");
            try
            {
                reader.GuestCard(Bytes("000000")).Write(again);
                Expect(false, "a wrong card code was taken");
            }
            catch (CodeRefusedException e)
            {
                Expect(e.Code == 0x57 && e.Call == "msguestcard" && e.AttemptsLeft == 2,
                       "a wrong card code: " + e.Code + " " + e.Call + " " + e.AttemptsLeft);
            }
        }
    }

    static void NoGuestCard(int port)
    {
        using (Reader reader = Reader.Open(port))
        {
            string thrown = Thrown(() => reader.GuestCard().Read());
            Expect(thrown == "CardDataException 16 mscarddata", "a card with no guest record: " + thrown);
        }
    }

    static void Cipher()
    {
        Same(Tavrix.Cipher.Encrypt(Bytes("123456ABCDEF"), Bytes("A1B2C3")), Bytes("EEA8F139D4CF"), "encrypt");
        Same(Tavrix.Cipher.Decrypt(Bytes("EEA8F139D4CF"), Bytes("A1B2C3")), Bytes("123456ABCDEF"), "decrypt");
        Same(Tavrix.Cipher.Encrypt(Bytes("123456"), Bytes("000000")), Bytes("254163"), "encrypt under zeros");
        var text = Encoding.ASCII.GetBytes("123456abcdef");
        Expect(Native.encryp_asc(2, "A1B2C3", text) == 0 && Encoding.ASCII.GetString(text) == "EEA8F139D4CF",
               "encryp_asc in place");
        foreach (var bad in new[] { new[] { "0102", "000000" }, new[] { "010203", "0000" } })
        {
            bool refused = false;
            try { Tavrix.Cipher.Encrypt(Bytes(bad[0]), Bytes(bad[1])); } catch (ArgumentException) { refused = true; }
            Expect(refused, "text " + bad[0] + " under key " + bad[1]);
        }
    }

    static int Main(string[] args)
    {
        int[] ports = args.Skip(1).Select(int.Parse).ToArray();
        var groups = new Dictionary<string, Action>
        {
            { "declarations", Declarations },
            { "messages", Messages },
            { "cipher", Cipher },
            { "session", () => Session(ports[0]) },
            { "wrong-code", () => WrongCode(ports[0]) },
            { "check", () => Check(ports[0]) },
            { "nothing-there", () => NothingThere(ports[0]) },
            { "device", () => Device(ports[0], ports[1]) },
            { "endpoint", () => Endpoint(ports[0]) },
            { "cause", () => Cause(ports[0]) },
            { "null-arguments", () => NullArguments(ports[0]) },
            { "closing", () => Closing(ports[0], ports[1]) },
            { "guest", () => Guest(ports[0]) },
            { "no-guest-card", () => NoGuestCard(ports[0]) },
        };
        Action run;
        if (args.Length == 0 || !groups.TryGetValue(args[0], out run))
        {
            Console.Error.WriteLine("groups: " + string.Join(", ", groups.Keys));
            return 100;
        }
        run();
        return failures;
    }
}
