// mirelctl and gdbus as peers of the bridge: the acceptance calls of the options, scripts on one connection, the
// description, arguments of every kind and the exit codes. (mirelctl's own reading of words and arguments, without a
// server: tests/automation/MirelCtlWordsTest.cpp.)
#include "BusAppFixture.h"

#include "mirelctl/uMirelCtl.h"
#include "platform/uOleVariant.h"

#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

// Runs mirelctl and gdbus as programs of their own against the objects a started application
// offers on the bus, and checks exit codes, printed values and error texts. SetUp takes the path
// of the edit options; the tests pass it, or a program path such as options.editOptions, to Ctl or
// GDBus and get back the exit code with both output streams. What one run puts and a later run
// reads is held by the application, while a script run keeps its variables and created objects
// from line to line. The expected paths contain running numbers, so the order in which objects get
// their paths matters.
class MirelCtlTest : public BusAppTest {
protected:
    // Bus path of the application's edit options, filled in by SetUp before the test body runs; it
    // stays empty when the base's set-up skips the test.
    QString EditOptionsPath;

    void SetUp() override
    {
        BusAppTest::SetUp();
        // A skip in the base's SetUp returns from that function alone, so it has to be asked for
        // here before App and Bridge are used.
        if (IsSkipped())
            return;
        // Taken before a test asks for another object of this class, so it gets number 1. The
        // round trip test builds on that: its echo object is then number 2.
        EditOptionsPath =
            Bridge->PathOf(App->GetObjectByName(QStringLiteral("options.editOptions")), QStringLiteral(":test"));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // wrong path.
        ASSERT_EQ(EditOptionsPath, QStringLiteral("/Mirel/MR32EditOptions/1"));
    }

    // Runs the mirelctl lying next to the test program instead of one found on the search path.
    // Input becomes its standard input, from which it reads a script when its argument is "-".
    static TProgramRun Ctl(const QStringList &Args, const QByteArray &Input = {})
    {
        return RunProgram(ProgramNextToTests(QStringLiteral("mirelctl")), Args, Input);
    }
    // Puts the session bus and the destination behind gdbus's command word: {"call",
    // "--object-path", P} runs as call --session --dest NAME --object-path P. Args must not be
    // empty, because its first entry is taken unchecked.
    static TProgramRun GDBus(const QStringList &Args)
    {
        return RunProgram(QStringLiteral("gdbus"),
                          QStringList {Args.first(), QStringLiteral("--session"), QStringLiteral("--dest"), MIREL_BUS_NAME}
                              + Args.mid(1));
    }
};

// The acceptance check with gdbus: DISPID 22 in the introspection, put 0 then get 1.
TEST_F(MirelCtlTest, GDBusIntrospectsAndCallsTheEditOptions)
{
    const TProgramRun introspected =
        GDBus({QStringLiteral("introspect"), QStringLiteral("--xml"), QStringLiteral("--object-path"), EditOptionsPath});
    ASSERT_EQ(introspected.ExitCode, 0) << qPrintable(introspected.Describe());
    const QString xml = QString::fromUtf8(introspected.Out);
    // The DISPID is looked for in the 200 characters from this method's tag on, so that a 22
    // belonging to some distant member cannot satisfy the check. A missing method gives -1 and
    // stops the test at the next line.
    const qsizetype method = xml.indexOf(QStringLiteral("<method name=\"objectsWidth\">"));
    ASSERT_GE(method, 0) << qPrintable(xml.left(600));
    EXPECT_TRUE(xml.mid(method, 200).contains(QStringLiteral("name=\"Mirel.DispId\" value=\"22\"")))
        << qPrintable(xml.mid(method, 200));

    // Common head of the put and the get. "call" has to stay in front, since GDBus inserts the bus
    // options right after the first word.
    const QStringList call {QStringLiteral("call"), QStringLiteral("--object-path"), EditOptionsPath, QStringLiteral("--method")};
    const TProgramRun put = GDBus(call + QStringList {QStringLiteral("Mirel.IMR32EditOptions.put_objectsWidth"), QStringLiteral("0")});
    EXPECT_EQ(put.ExitCode, 0) << qPrintable(put.Describe());
    const TProgramRun get = GDBus(call + QStringList {QStringLiteral("Mirel.IMR32EditOptions.objectsWidth")});
    EXPECT_EQ(get.ExitCode, 0) << qPrintable(get.Describe());
    // gdbus prints a reply as a tuple, hence the comma behind a single value. The 0 put before
    // reads back as 1, so the call went through the property's own limits.
    EXPECT_EQ(get.Out.trimmed(), "(1,)");

    // A member's failure reaches gdbus with its error name.
    const TProgramRun created = GDBus({QStringLiteral("call"), QStringLiteral("--object-path"), QStringLiteral("/Mirel"),
                                       QStringLiteral("--method"), QStringLiteral("Mirel.Server.CreateObject"),
                                       QStringLiteral("Mirel.MapWindow")});
    EXPECT_NE(created.ExitCode, 0);
    // The error name carries the HRESULT in hex: 80040154 is REGDB_E_CLASSNOTREG, class not
    // registered.
    EXPECT_TRUE(created.Err.contains("Mirel.Error.H80040154")) << qPrintable(created.Describe());
}

// The same with mirelctl, by object path and by program path.
TEST_F(MirelCtlTest, MirelCtlPutsAndGetsByObjectAndProgramPath)
{
    const TProgramRun put = Ctl({EditOptionsPath, QStringLiteral("put_objectsWidth"), QStringLiteral("0")});
    EXPECT_EQ(put.ExitCode, 0) << qPrintable(put.Describe());
    // A put has no out values, so a successful one prints nothing.
    EXPECT_EQ(put.Out, QByteArray());
    const TProgramRun get = Ctl({EditOptionsPath, QStringLiteral("objectsWidth")});
    EXPECT_EQ(get.ExitCode, 0) << qPrintable(get.Describe());
    EXPECT_EQ(get.Out, "Value = I4 1\n");
    const TProgramRun byName = Ctl({QStringLiteral("options.editOptions"), QStringLiteral("objectsWidth")});
    EXPECT_EQ(byName.Out, "Value = I4 1\n") << qPrintable(byName.Describe());
    const TProgramRun outs = Ctl({QStringLiteral("options.editOptions"), QStringLiteral("get3DOptions")});
    EXPECT_EQ(outs.ExitCode, 0) << qPrintable(outs.Describe());
    EXPECT_TRUE(outs.Out.endsWith("RetValue = I4 0\n")) << qPrintable(outs.Describe());
    // The return value comes last; five line ends mean that four lines of out values stand before
    // it.
    EXPECT_EQ(outs.Out.count('\n'), 5);
    const TProgramRun edit = Ctl({QStringLiteral("options"), QStringLiteral("editOptions")});
    // An object is printed as its path. Number 1 again shows that the object already published in
    // SetUp comes back under its old path instead of getting a new one.
    EXPECT_EQ(edit.Out, "Value = DISPATCH /Mirel/MR32EditOptions/1\n") << qPrintable(edit.Describe());
}

// Exit codes: 1 for the bus's errors (name and text on the standard error), 2 for bad usage.
TEST_F(MirelCtlTest, MirelCtlExitCodes)
{
    // One row is a command line, its exit code and a piece of text the standard error must
    // contain. An object that cannot be found counts as 1 even when the name is mistyped, whereas
    // an unknown member, a wrong number of arguments or an unreadable value counts as 2.
    const struct {
        QStringList Args;
        int Code;
        const char *Err;
    } cases[] = {
        {{}, 2, "Usage"},
        {{QStringLiteral("/Mirel")}, 2, "Usage"},
        {{QStringLiteral("/Mirel"), QStringLiteral("CreateObject"), QStringLiteral("Mirel.MapWindow")}, 1,
         "Mirel.Error.H80040154: "},
        {{QStringLiteral("/Mirel/Nothing/9"), QStringLiteral("caption")}, 1, "UnknownObject"},
        {{QStringLiteral("nothing.here"), QStringLiteral("caption")}, 1, "names no object"},
        {{QStringLiteral("options.editOptions"), QStringLiteral("objectsHeight")}, 2, "has no member objectsHeight"},
        {{QStringLiteral("options.editOptions"), QStringLiteral("put_objectsWidth")}, 2, "needs the argument"},
        {{QStringLiteral("options.editOptions"), QStringLiteral("put_objectsWidth"), QStringLiteral("x")}, 2, "is no I4"},
        {{QStringLiteral("options.editOptions"), QStringLiteral("put_objectsWidth"), QStringLiteral("1"), QStringLiteral("2")}, 2,
         "takes 1 arguments"},
        {{QStringLiteral("--describe"), QStringLiteral("INothing")}, 2, "no coclass, interface or enumeration"},
        {{QStringLiteral("--bogus")}, 2, "Usage"},
    };
    // The checks in the loop do not stop the test, so one wrong row does not hide the rows after
    // it; the joined arguments in the message tell which row failed.
    for (const auto &c : cases) {
        const TProgramRun run = Ctl(c.Args);
        EXPECT_EQ(run.ExitCode, c.Code) << qPrintable(c.Args.join(QLatin1Char(' '))) << qPrintable(run.Describe());
        EXPECT_TRUE(run.Err.contains(c.Err)) << qPrintable(c.Args.join(QLatin1Char(' '))) << qPrintable(run.Describe());
    }
}

// A script on one connection: an object created on one line lives on the next, until Release.
TEST_F(MirelCtlTest, MirelCtlScriptKeepsObjectsAcrossLines)
{
    // Comes before the script because the script's first command creates an object of this class
    // by its name.
    TMirel32::ClassFactory().Announce();
    Main->setWindowTitle(QStringLiteral("Plan"));
    // "app =" keeps the created object under a name that later lines use as $app. The comment, the
    // blank line and Release print nothing, so seven lines of script give four lines of output.
    const TProgramRun run = Ctl({QStringLiteral("-")}, "# a client of its own\n"
                                                       "app = /Mirel CreateObject Mirel.Mirel32\n"
                                                       "\n"
                                                       "/Mirel ObjectCount\n"
                                                       "$app TypeName\n"
                                                       "$app Release\n"
                                                       "/Mirel ObjectCount\n");
    EXPECT_EQ(run.ExitCode, 0) << qPrintable(run.Describe());
    // The count goes from 1 to 0 with the Release. The edit options whose path SetUp took are not
    // in it.
    EXPECT_EQ(run.Out, "Object = DISPATCH /Mirel/Mirel32/2\n"
                       "Count = I4 1\n"
                       "Name = BSTR Mirel32\n"
                       "Count = I4 0\n");
    // The first failing line ends the script with its code.
    const TProgramRun failing = Ctl({QStringLiteral("-")}, "/Mirel ObjectCount\n/Mirel CreateObject Mirel.Hint\n/Mirel ObjectCount\n");
    EXPECT_EQ(failing.ExitCode, 1);
    // One count instead of two shows that the third line was not run.
    EXPECT_EQ(failing.Out, "Count = I4 0\n");
    EXPECT_TRUE(failing.Err.contains("line 2")) << qPrintable(failing.Describe());
    const TProgramRun unknown = Ctl({QStringLiteral("-")}, "$nobody caption\n");
    // An undefined variable is a mistake in the script, so the code is 2, not the 1 of a refusal
    // by the server.
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_TRUE(unknown.Err.contains("no variable $nobody"));
}

// VARIANT arguments in their typed words reach the server as those types and come back printed the same way.
TEST_F(MirelCtlTest, MirelCtlVariantArgumentsRoundTrip)
{
    // Holds the echo object for the whole test; the IUnknown pointer given to PathOf is a
    // temporary. A put of editOptions lands in its Stored, and a get answers from there.
    ComPtr<TEchoOptions> echo;
    const QString path = Bridge->PathOf(
        ComPtr<IUnknown>(static_cast<IDispatch *>((echo = ComPtr<TEchoOptions>(new TEchoOptions)).get())),
        QStringLiteral(":test"));
    // Word is the argument as typed, Value the variant that must arrive, Printed what mirelctl
    // shows for it. Currency counts ten-thousandths, so 12.5 is 125000; the UI8 value lies above
    // the largest signed 64-bit number and would not survive a signed conversion.
    const struct {
        const char *Word;
        OleVariant Value;
        const char *Printed;
    } cases[] = {
        {"i4:5", OleVariant::FromI4(5), "I4 5"},
        {"r8:2.5", OleVariant::FromDouble(2.5), "R8 2.5"},
        {"str:a b", OleVariant::FromString(QStringLiteral("a b")), "BSTR a b"},
        {"bool:1", OleVariant::FromBool(true), "BOOL true"},
        {"empty", OleVariant(), "EMPTY"},
        {"null", OleVariant::Null(), "NULL"},
        {"i1:-3", OleVariant::FromI1(-3), "I1 -3"},
        {"i2:-300", OleVariant::FromI2(-300), "I2 -300"},
        {"ui1:7", OleVariant::FromUI1(7), "UI1 7"},
        {"ui8:18000000000000000000", OleVariant::FromUI8(18000000000000000000ull), "UI8 18000000000000000000"},
        {"cy:12.5", OleVariant::FromCurrency(125000), "CY 12.5"},
        {"error:0x80004005", OleVariant::FromError(E_FAIL), "ERROR 0x80004005"},
        {"bytes:00ff", OleVariant::FromBytes(QByteArray::fromHex("00ff")), "UI1[] 00ff"},
        {"i4[1,2]", [] {
             // The bounds 0 and 1 are both included, which makes two elements.
             OleVariant a = OleVariant::CreateArray(0, 1, VT_I4);
             a.PutElement(0, OleVariant::FromI4(1));
             a.PutElement(1, OleVariant::FromI4(2));
             return a;
         }(),
         "I4[] [1,2]"},
        {"str[a,b]", OleVariant::FromStringList({QStringLiteral("a"), QStringLiteral("b")}), "BSTR[] [a,b]"},
        {"var[i4:1,str:x]", [] {
             // Elements of a VARIANT array carry their own types, so the printed form names a type
             // before each element, while the I4 array names it once in front.
             OleVariant a = OleVariant::CreateArray(0, 1, VT_VARIANT);
             a.PutElement(0, OleVariant::FromI4(1));
             a.PutElement(1, OleVariant::FromString(QStringLiteral("x")));
             return a;
         }(),
         "VARIANT[] [I4 1, BSTR x]"},
        {"obj:/Mirel/MR32EditOptions/2", OleVariant::FromDispatch(ComPtr<IDispatch>(static_cast<IDispatch *>(echo.get()))),
         "DISPATCH /Mirel/MR32EditOptions/2"},
    };
    // The last row has this path written out, so it can only hold if the echo object got number 2.
    ASSERT_EQ(path, QStringLiteral("/Mirel/MR32EditOptions/2"));
    QByteArray script;
    QByteArray expected;
    for (const auto &c : cases) {
        // Overwritten before the put, so that a value which never arrives cannot pass as the one
        // left by the row before.
        echo->Stored = OleVariant::FromString(QStringLiteral("before"));
        const TProgramRun put = Ctl({path, QStringLiteral("put_editOptions"), QLatin1String(c.Word)});
        ASSERT_EQ(put.ExitCode, 0) << c.Word << qPrintable(put.Describe());
        EXPECT_EQ(echo->Stored, c.Value) << c.Word << " arrived as " << qPrintable(echo->Stored.DebugText());
        // In a script the word needs quotes, because "str:a b" holds a space and would fall into
        // two arguments; in the single call above it is already one argument.
        script += QByteArray(path.toUtf8()) + " put_editOptions \"" + c.Word + "\"\n" + path.toUtf8() + " editOptions\n";
        expected += QByteArray("Value = ") + c.Printed + "\n";
    }
    // The same on one connection, printed back.
    const TProgramRun all = Ctl({QStringLiteral("-")}, script);
    EXPECT_EQ(all.ExitCode, 0) << qPrintable(all.Describe());
    // The puts print nothing, so the expected text has one line for each get, in the order of the
    // table.
    EXPECT_EQ(all.Out, expected);
    // The last value put is the object itself, which would keep it alive for ever.
    echo->Stored = OleVariant();
}

TEST_F(MirelCtlTest, MirelCtlDescribes)
{
    const TProgramRun library = Ctl({QStringLiteral("--describe")});
    EXPECT_EQ(library.ExitCode, 0) << qPrintable(library.Describe());
    EXPECT_TRUE(library.Out.startsWith("library Mirel 1.0 {6564CA43-4063-595F-8C5C-8DF63EE228F5} \"Mirel Library\"\n"));
    EXPECT_TRUE(library.Out.contains("coclass Mirel32 Mirel.Mirel32 "));
    EXPECT_TRUE(library.Out.contains("enum MRSenderID (6 values)"));
    const TProgramRun intf = Ctl({QStringLiteral("--describe"), QStringLiteral("IMR32EditOptions")});
    // Getter and setter share DISPID 22 and are listed on two lines, the setter under its put_
    // name.
    EXPECT_TRUE(intf.Out.contains("  22 get objectsWidth(retval I4 Value)\n")) << qPrintable(intf.Describe());
    EXPECT_TRUE(intf.Out.contains("  22 put put_objectsWidth(in I4 Value)\n"));
    const TProgramRun window = Ctl({QStringLiteral("--describe"), QStringLiteral("Mirel32")});
    EXPECT_TRUE(window.Out.contains("  1 get left(retval I4 Value)\n")) << "the base's members first";
    const TProgramRun kinds = Ctl({QStringLiteral("--describe"), QStringLiteral("MRDataItemKind")});
    EXPECT_TRUE(kinds.Out.contains("  di_table = 4\n"));
}

} // namespace
