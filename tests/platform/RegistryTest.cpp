/*
 * Tests a registry kept in text files: each root key has a REGEDIT4 file in a store folder, and
 * TRegistry objects read and change its keys and values. A change is seen in its own process at
 * once and reaches the file when the key is closed, the object destroyed, Flush called, the
 * outermost batch ended or the process left. Reads notice a file changed elsewhere, so the tests
 * alter it directly or through child processes and expect pending changes to survive. The store
 * folder and what was read from it are shared by the TRegistry objects of a process; Reload makes
 * the next access read the file anew.
 */
#include "platform/uRegistry.h"
#include "support/ChildProcess.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A file that cannot be opened gives no bytes, just as an empty file does; only a check for text
// that must be present tells the two apart.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Replaces the content in place, so the inode stays the same. A failed ASSERT leaves this helper
// alone: the test is marked as failed but goes on after the call.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The message of the ERegistryException the call raises ("" when it raises none).
QString RaisedMessage(const std::function<void()> &call)
{
    // Any other type of exception passes on to the caller.
    try {
        call();
    } catch (const ERegistryException &e) {
        return e.Message();
    }
    return QString();
}

// Points the store at a new temporary folder for each test. The test library makes a new fixture
// object for every test, so no file is carried over from one to the next.
class RegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        FDir = std::make_unique<QTemporaryDir>(TestTempFolder() + QStringLiteral("/store-XXXXXX"));
        ASSERT_TRUE(FDir->isValid());
        TRegistry::SetStoreFolder(FDir->path());
    }

    // Runs before the fixture's members are destroyed, so the store is taken off the folder while
    // the folder still exists.
    void TearDown() override { TRegistry::SetStoreFolder(QString()); }

    QString Folder() const { return FDir->path(); }
    // The path of a root's file, for example HKEY_CURRENT_USER.reg in the store folder.
    QString FilePath(HKEY root = HKEY_CURRENT_USER) const
    {
        return FDir->path() + QLatin1Char('/') + RootKeyName(root) + QStringLiteral(".reg");
    }

    // Owns the folder; QTemporaryDir deletes it with its content when the fixture goes.
    std::unique_ptr<QTemporaryDir> FDir;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Child processes

// Writes count integer values "w<id>_<i>" into one shared key, each written to the file at once.
MIREL_CHILD_ROUTINE(registry_writer)
{
    // The arguments are the store folder, the id and the count. The id is part of each value's
    // name, so writers with different ids never write the same value.
    TRegistry::SetStoreFolder(args.value(0));
    const QString id = args.value(1);
    const int count = args.value(2).toInt();
    for (int i = 0; i < count; ++i) {
        // A new object in each round: its destructor runs at the end of the round, so the rounds
        // keep writing the file while other processes do the same.
        TRegistry reg;
        if (!reg.OpenKey(QStringLiteral("Software\\Mirel\\Shared"), true))
            return 2;
        reg.WriteInteger(QStringLiteral("w%1_%2").arg(id).arg(i), i);
        // Overwritten in each round, so it ends as count - 1. A test that asks for 40 rounds
        // expects "39" here.
        reg.WriteString(QStringLiteral("last ") + id, QString::number(i));
    } // each TRegistry writes its changes as it goes
    return 0;
}

// Sets one string value in the store MIREL_REGISTRY_DIR names, and writes it with CloseKey.
MIREL_CHILD_ROUTINE(registry_set_string)
{
    // The arguments are the key, the value's name and its text. The result 2 tells the parent that
    // the key could not be opened.
    TRegistry reg;
    if (!reg.OpenKey(args.value(0), true))
        return 2;
    reg.WriteString(args.value(1), args.value(2));
    reg.CloseKey();
    return 0;
}

// Sets a value and deletes a key through a registry object that is never closed: only the flush at the end of
// the process writes them.
MIREL_CHILD_ROUTINE(registry_write_without_close)
{
    // A local object would write its changes in its destructor when the routine returns; this one
    // is never destroyed.
    static auto *reg = new TRegistry;
    if (!reg->OpenKey(args.value(0), true))
        return 2;
    reg->WriteString(args.value(1), args.value(2));
    // The leading backslash starts at the root, so this key lies outside the one opened above.
    reg->DeleteKey(QStringLiteral("\\Obsolete"));
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------

TEST_F(RegistryTest, EveryTypeComesBackFromTheFile)
{
    // The half second makes a date stored in whole seconds fail the comparison below.
    const QDateTime when(QDate(2021, 3, 14), QTime(15, 9, 26, 500));
    QByteArray longBytes;
    // 7 and 256 have no common factor, so the first 256 bytes take each value from 0 to 255 once.
    // 300 bytes also need several lines in the file.
    for (int i = 0; i < 300; ++i)
        longBytes.append(char(i * 7));
    // The last character lies beyond 16 bits: four bytes in UTF-8 and two QChars in the string.
    const QString unicode = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
    // The zero stands inside the text, so a reader that stops at the first zero would lose the
    // end.
    const QString controls = QStringLiteral("first\nsecond\r\nthird\ttab") + QChar(0) + QStringLiteral("after zero");
    // In the stored data the empty second string is a lone zero, just like the zero that closes
    // the list, so a reader must not stop at it.
    const QStringList multi = {QStringLiteral("a"), QString(), QStringLiteral("b c"), QStringLiteral("line\nbreak")};
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Types"), true));
        reg.WriteString(QStringLiteral("Plain"), QStringLiteral("hello world"));
        // The text ends in a backslash; written without escaping, it would take the closing quote
        // with it.
        reg.WriteString(QStringLiteral("Escaped"), QStringLiteral("C:\\path\\\"quoted\"\\"));
        reg.WriteString(QStringLiteral("Controls"), controls);
        reg.WriteString(QStringLiteral("Unicode"), unicode);
        reg.WriteString(QStringLiteral("Empty"), QString());
        // The empty name is the key's default value, which the file writes as @.
        reg.WriteString(QString(), QStringLiteral("the default"));
        reg.WriteString(QStringLiteral("Name \"with\" \\ and blank "), QStringLiteral("x "));
        reg.WriteExpandString(QStringLiteral("Expand"), QStringLiteral("%HOME%/bin"));
        reg.WriteInteger(QStringLiteral("Ten"), 10);
        reg.WriteInteger(QStringLiteral("Negative"), -5);
        reg.WriteBool(QStringLiteral("Yes"), true);
        reg.WriteBool(QStringLiteral("No"), false);
        reg.WriteFloat(QStringLiteral("Pi"), 3.141592653589793);
        reg.WriteDateTime(QStringLiteral("When"), when);
        reg.WriteBinary(QStringLiteral("Short"), QByteArray("\x01\x02\xff", 3));
        reg.WriteBinary(QStringLiteral("Long"), longBytes);
        reg.WriteBinary(QStringLiteral("NoBytes"), QByteArray());
        reg.WriteMultiString(QStringLiteral("Multi"), multi);
        reg.WriteMultiString(QStringLiteral("NoStrings"), {});
        reg.WriteInt64(QStringLiteral("Big"), -1234567890123456789LL);
    } // the destructor writes the file

    // The text of the file is checked before it is read back, since a writer and a reader that
    // shared a mistake would still agree with each other.
    const QByteArray file = ReadAll(FilePath());
    EXPECT_TRUE(file.startsWith("REGEDIT4\n\n[HKEY_CURRENT_USER]\n")) << file.left(60).toStdString();
    // Each type has its form in the file. -5 is the 32-bit pattern fffffffb, a 64-bit number is
    // hex(b) with its lowest byte first, and text in hex form ends in a zero byte. Text with
    // control characters goes to hex(1), as a quoted string has to stay on one line. The last
    // entry is the break in long hex data: comma, backslash, new line, two blanks.
    for (const char *line : {"\n[HKEY_CURRENT_USER\\Software\\Mirel]\n",
                             "\n[HKEY_CURRENT_USER\\Software\\Mirel\\Types]\n",
                             R"(
"Escaped"="C:\\path\\\"quoted\"\\"
)",
                             R"(
"Name \"with\" \\ and blank "="x "
)",
                             "\n@=\"the default\"\n", "\n\"Ten\"=dword:0000000a\n", "\n\"Negative\"=dword:fffffffb\n",
                             "\n\"Yes\"=dword:00000001\n", "\n\"Short\"=hex:01,02,ff\n", "\n\"NoBytes\"=hex:\n",
                             "\n\"Controls\"=hex(1):", "\n\"Expand\"=hex(2):25,48,4f,4d,45,25,2f,62,69,6e,00\n",
                             "\n\"Big\"=hex(b):eb,7e,16,82,0b,ef,dd,ee\n", "\n\"NoStrings\"=hex(7):00\n",
                             ",\\\n  "}) {
        EXPECT_TRUE(file.contains(line)) << "missing: " << line << "\nin:\n" << file.toStdString();
    }
    // The limit of 80 characters includes the backslash that continues a line.
    for (const QByteArray &line : file.split('\n'))
        EXPECT_LE(line.size(), 80) << line.toStdString();

    // Without this the values could be answered from memory, and the file would not be tested.
    TRegistry::Reload();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Types"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Plain")), QStringLiteral("hello world"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Escaped")), QStringLiteral("C:\\path\\\"quoted\"\\"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Controls")), controls);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Unicode")), unicode);
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("Empty")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Empty")), QString());
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("the default"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Name \"with\" \\ and blank ")), QStringLiteral("x "));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Expand")), QStringLiteral("%HOME%/bin"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Ten")), 10);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Negative")), -5);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Yes")));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("No")));
    EXPECT_EQ(reg.ReadFloat(QStringLiteral("Pi")), 3.141592653589793);
    EXPECT_EQ(reg.ReadDateTime(QStringLiteral("When")), when);
    EXPECT_EQ(reg.ReadBinary(QStringLiteral("Short")), QByteArray("\x01\x02\xff", 3));
    EXPECT_EQ(reg.ReadBinary(QStringLiteral("Long")), longBytes);
    EXPECT_EQ(reg.ReadBinary(QStringLiteral("NoBytes")), QByteArray());
    EXPECT_EQ(reg.ReadMultiString(QStringLiteral("Multi")), multi);
    EXPECT_EQ(reg.ReadMultiString(QStringLiteral("NoStrings")), QStringList());
    EXPECT_EQ(reg.ReadInt64(QStringLiteral("Big")), -1234567890123456789LL);

    // Larger than the value: the call returns the 3 bytes of the data and not the size of the
    // buffer.
    char buffer[8] = {};
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Short"), buffer, sizeof buffer), 3);
    EXPECT_EQ(QByteArray(buffer, 3), QByteArray("\x01\x02\xff", 3));

    // Text sizes count two bytes a character and the closing zero, whatever the file holds: "hello
    // world" is (11 + 1) * 2 = 24. In Multi each string has its own zero and the list one more: 2
    // * 18 + 2 = 38. A float is stored as 8 bytes of binary data, and a missing value has the size
    // -1.
    struct TTypeCase {
        const char *Name;
        TRegDataType Type;
        qint32 Size;
    } types[] = {
        {"Plain", TRegDataType::rdString, 24},    {"Expand", TRegDataType::rdExpandString, 22},
        {"Ten", TRegDataType::rdInteger, 4},      {"Pi", TRegDataType::rdBinary, 8},
        {"Long", TRegDataType::rdBinary, 300},    {"Big", TRegDataType::rdUnknown, 8},
        {"Multi", TRegDataType::rdUnknown, 2 * (2 + 1 + 4 + 11) + 2}, {"Missing", TRegDataType::rdUnknown, -1},
    };
    for (const TTypeCase &c : types) {
        EXPECT_EQ(reg.GetDataType(QString::fromLatin1(c.Name)), c.Type) << c.Name;
        EXPECT_EQ(reg.GetDataSize(QString::fromLatin1(c.Name)), c.Size) << c.Name;
    }
    // The names come in the order they were written, also after reading the file, and the default
    // value is listed under the empty name.
    EXPECT_EQ(reg.GetValueNames(),
              QStringList({"Plain", "Escaped", "Controls", "Unicode", "Empty", "", "Name \"with\" \\ and blank ",
                           "Expand", "Ten", "Negative", "Yes", "No", "Pi", "When", "Short", "Long", "NoBytes",
                           "Multi", "NoStrings", "Big"}));
}

TEST_F(RegistryTest, ReadsFilesInTheExportFormatWithItsVariations)
{
    // A byte order mark, CRLF line ends, comments, blank lines, upper-case hex, wrapped hex data, types written
    // as hex(...), and a type this store has no reader for.
    WriteAll(FilePath(), "\xEF\xBB\xBFREGEDIT4\r\n"
                         "\r\n"
                         "; written by hand\r\n"
                         "[HKEY_CURRENT_USER\\Software\\Test]\r\n"
                         "@=\"default\"\r\n"
                         "\"Str\"=\"a \\\"quoted\\\" \\\\ text\"\r\n"
                         "\"Dw\"=dword:0000002A\r\n"
                         "\"Bin\"=hex:01,02,\\\r\n"
                         "  03,FF\r\n"
                         "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
                         "\"Exp\"=hex(2):25,50,41,54,48,25,00\r\n"
                         "\"Multi\"=hex(7):61,00,62,63,00,00\r\n"
                         "\"Raw\"=hex(5):aa,bb\r\n"
                         "\"Utf\"=\"Gr\xC3\xBC\xC3\x9F" "e\"\r\n"
                         "\r\n"
                         "   \r\n"
                         "[HKEY_CURRENT_USER\\Software\\Test\\Sub ]\r\n");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Test"), false));
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Str")), QStringLiteral("a \"quoted\" \\ text"));
    // Hexadecimal 2A is 2 * 16 + 10 = 42.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Dw")), 42);
    // One value from two lines: the backslash continues the data, and the blanks that begin the
    // next line are skipped.
    EXPECT_EQ(reg.ReadBinary(QStringLiteral("Bin")), QByteArray("\x01\x02\x03\xff", 4));
    EXPECT_EQ(reg.ReadInt64(QStringLiteral("Q")), 1);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Exp")), QStringLiteral("%PATH%"));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Exp")), TRegDataType::rdExpandString);
    // 61,00 is "a", 62,63,00 is "bc" and the last 00 closes the list. The bytes in the file are
    // one for each of these characters, although sizes are reported with two.
    EXPECT_EQ(reg.ReadMultiString(QStringLiteral("Multi")), QStringList({"a", "bc"}));
    EXPECT_EQ(reg.ReadBinary(QStringLiteral("Raw")), QByteArray("\xaa\xbb", 2));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Utf")), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e"));
    // The blank before the closing bracket belongs to the key's name.
    EXPECT_EQ(reg.GetKeyNames(), QStringList({"Sub "}));

    // Written back, the unknown type keeps its number and bytes.
    reg.WriteInteger(QStringLiteral("Dw"), 43);
    // The change to Dw makes the whole file be written again, so Raw and the empty key have to
    // come through although nothing touched them. The new file has plain LF line ends, which the
    // texts below include.
    reg.CloseKey();
    const QByteArray file = ReadAll(FilePath());
    EXPECT_TRUE(file.contains("\n\"Raw\"=hex(5):aa,bb\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("\n\"Dw\"=dword:0000002b\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("\n[HKEY_CURRENT_USER\\Software\\Test\\Sub ]\n")) << file.toStdString();
}

TEST_F(RegistryTest, AFileInTheCodePageLosesNoCharacter)
{
    // "Grüße aus Köln" as the registry editor saves it in either code page (both hold these letters alike), in a
    // quoted string and in hex(2) data; the file is not valid UTF-8.
    const QString greeting = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln");
    // FC, DF and F6 stand as single bytes, which UTF-8 does not allow here, so the letters can
    // only come from a code page.
    const QByteArray ansi = "Gr\xFC\xDF" "e aus K\xF6ln";
    for (const char *codePage : {"Windows-1252", "Windows-1250"}) {
        SCOPED_TRACE(codePage);
        TRegistry::Reload();
        // The code page holds for the key's name, the value's name, the quoted text and the hex(2)
        // bytes alike: 4b,f6,00 is K, ö and the closing zero.
        WriteAll(FilePath(), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\K\xF6ln]\r\n\"Gru\xDF\"=\"" + ansi +
                                 "\"\r\n\"Exp\"=hex(2):4b,f6,00\r\n");
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromUtf8("Software\\K\xC3\xB6ln"), false));
        EXPECT_EQ(reg.ReadString(QString::fromUtf8("Gru\xC3\x9F")), greeting);
        EXPECT_EQ(reg.ReadString(QStringLiteral("Exp")), QString::fromUtf8("K\xC3\xB6"));
        // Any change makes the file be written again, and from then on it is UTF-8; text taken
        // over undecoded would show in the checks below.
        reg.WriteInteger(QStringLiteral("Other"), 1);
        reg.CloseKey();
        const QByteArray file = ReadAll(FilePath());
        EXPECT_TRUE(file.contains("\"Gru\xC3\x9F\"=\"" + greeting.toUtf8() + "\"\n")) << file.toStdString();
        EXPECT_FALSE(file.contains("\xEF\xBF\xBD")) << file.toStdString(); // no replacement character
        // The second reading meets the file as UTF-8, which must not be decoded as a code page
        // once more.
        TRegistry::Reload();
        TRegistry again;
        ASSERT_TRUE(again.OpenKey(QString::fromUtf8("Software\\K\xC3\xB6ln"), false));
        EXPECT_EQ(again.ReadString(QString::fromUtf8("Gru\xC3\x9F")), greeting);
    }
}

TEST_F(RegistryTest, ALinkInTheFolderIsWrittenThrough)
{
    // The file lives in a dotfiles folder and the store folder holds a relative link to it.
    const QString dotfiles = Folder() + QStringLiteral("/dotfiles");
    ASSERT_TRUE(QDir().mkpath(dotfiles));
    const QString target = dotfiles + QStringLiteral("/user.reg");
    WriteAll(target, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kept]\n\"Old\"=\"value\"\n");
    // A relative target counts from the folder the link lies in, not from the working folder.
    ASSERT_TRUE(QFile::link(QStringLiteral("dotfiles/user.reg"), FilePath()));
    TRegistry::Reload();
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Kept"), false));
        EXPECT_EQ(reg.ReadString(QStringLiteral("Old")), QStringLiteral("value"));
        // Written when reg is destroyed at the end of the block. A writer that put a new file in
        // the link's place would leave the target with its old content.
        reg.WriteString(QStringLiteral("New"), QStringLiteral("written"));
    }
    EXPECT_TRUE(QFileInfo(FilePath()).isSymLink());
    EXPECT_EQ(QFileInfo(FilePath()).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    const QByteArray content = ReadAll(target);
    EXPECT_TRUE(content.contains("\"Old\"=\"value\"\n\"New\"=\"written\"\n")) << content.toStdString();
    // The target's folder holds the target alone: no temporary file is left behind.
    EXPECT_EQ(QDir(dotfiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"user.reg"}));
    TRegistry::Reload();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Kept"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("New")), QStringLiteral("written"));
}

TEST_F(RegistryTest, AFileTooLargeIsRefusedNamingItsSizeAndLeftAlone)
{
    // The number itself has to appear in the message; it need only lie above the limit.
    const qint64 size = 50 * 1000 * 1000;
    // A change still pending when the file grows.
    TRegistry pending;
    ASSERT_TRUE(pending.OpenKey(QStringLiteral("Software\\Pending"), true));
    pending.WriteString(QStringLiteral("Value"), QStringLiteral("pending"));
    {
        QFile f(FilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("REGEDIT4\n\n");
        ASSERT_TRUE(f.resize(size)); // sparse: nothing of it is ever read
    }
    // Listed before the calls that must fail, so that any file they add or take away shows in the
    // comparison.
    const QStringList before = QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    TRegistry reg;
    const QString message = RaisedMessage([&] { reg.OpenKey(QStringLiteral("Software"), true); });
    EXPECT_TRUE(message.contains(QString::number(size))) << message.toStdString();
    EXPECT_TRUE(message.contains(FilePath())) << message.toStdString();
    // After the refusal reads and writes raise as well. A write accepted here could later put a
    // small file in the place of the large one.
    EXPECT_NE(RaisedMessage([&] { reg.ReadString(QStringLiteral("x")); }), QString());
    EXPECT_NE(RaisedMessage([&] { reg.WriteString(QStringLiteral("x"), QStringLiteral("y")); }), QString());
    // Flush has the pending value to write and must raise instead of writing over the file.
    EXPECT_NE(RaisedMessage([] { TRegistry::Flush(); }), QString());
    EXPECT_EQ(QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(QFileInfo(FilePath()).size(), size);
    // With the large file gone, the pending change no longer meets it when the objects are
    // destroyed.
    QFile::remove(FilePath());
}

TEST_F(RegistryTest, KeyNamesKeepTheirBlanksAndCompareIgnoringCase)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Options "), true));
        reg.WriteString(QStringLiteral("Where"), QStringLiteral("with blank"));
        // Without the closing blank this is a second key, as names are not trimmed. The two texts
        // under Where tell the keys apart.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirel\\Options"), true));
        reg.WriteString(QStringLiteral("Where"), QStringLiteral("without blank"));
        // b is made before A, so the list below shows the order of creation and not the alphabet.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirel\\b"), true));
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirel\\A"), true));
        reg.WriteInteger(QStringLiteral("CamelCase"), 1);
        reg.WriteInteger(QStringLiteral("camelcase"), 2); // the same value: the first spelling stays
        reg.WriteInteger(QStringLiteral("Other"), 3);
    }
    // The first pass reads what this process holds. The Reload at the end of the round sends the
    // second one to the file, and both must find the same names, order and spelling.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "from memory" : "from the file");
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\mirel"), false));
        EXPECT_EQ(reg.GetKeyNames(), QStringList({"Options ", "Options", "b", "A"}));
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("OPTIONS "), false));
        EXPECT_EQ(reg.ReadString(QStringLiteral("where")), QStringLiteral("with blank"));
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\software\\MIREL\\options"), false));
        EXPECT_EQ(reg.ReadString(QStringLiteral("WHERE")), QStringLiteral("without blank"));
        // Two blanks make a third name, which nobody created.
        EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software\\Mirel\\Options  ")));
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirel\\a"), false));
        EXPECT_EQ(reg.GetValueNames(), QStringList({"CamelCase", "Other"}));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("CAMELCASE")), 2);
        TRegistry::Reload();
    }
}

// A key finds its subkeys by a look along the list while it has a few and through a table once it has many: each
// subkey is found in any case on both sides of that change, as it grows, as it shrinks again, and from the file.
TEST_F(RegistryTest, SubkeysAreFoundIgnoringCaseWhateverTheirNumber)
{
    const auto name = [](int i) { return QStringLiteral("Sub%1Key").arg(i); };
    // Looks up the first Count names in upper case. Keys are deleted from the front, so an index
    // below Removed must be gone and the others found.
    const auto expectFound = [&](TRegistry &Reg, int Count, int Removed) {
        for (int i = 0; i < Count; ++i) {
            const QString path = QStringLiteral("\\Software\\Many\\") + name(i).toUpper();
            EXPECT_EQ(Reg.KeyExists(path), i >= Removed) << path.toStdString();
        }
    };
    TRegistry reg;
    // The whole lookup runs again after each added key, so the test need not know at which number
    // the table takes over, as long as it lies within 12.
    for (int count = 1; count <= 12; ++count) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Many\\") + name(count - 1), true));
        reg.WriteInteger(QStringLiteral("Number"), count - 1);
        // The same name in another case is the same key: no new one.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\many\\") + name(count - 1).toLower(), true));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Number")), count - 1);
        expectFound(reg, count, 0);
    }
    // Nine of the twelve go, with a full lookup after each, which leaves Sub9Key, Sub10Key and
    // Sub11Key.
    for (int removed = 1; removed <= 9; ++removed) {
        SCOPED_TRACE(removed);
        EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\software\\MANY\\") + name(removed - 1).toLower()));
        expectFound(reg, 12, removed);
    }
    TRegistry::Reload();
    expectFound(reg, 12, 9);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Many"), false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList({name(9), name(10), name(11)}));
}

TEST_F(RegistryTest, ValuesKeepTheirType)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Types"), true));
    reg.WriteString(QStringLiteral("Text"), QStringLiteral("5"));
    reg.WriteInteger(QStringLiteral("Number"), 5);
    reg.WriteBinary(QStringLiteral("Four"), QByteArray(4, '\1'));
    reg.WriteMultiString(QStringLiteral("List"), {QStringLiteral("5")});
    // Smaller than the four bytes of Four, for the read that does not fit.
    char small[2];

    // A value is read only as the type it was written with: the text "5" is no integer, the
    // integer 5 no text, and four bytes of binary data are neither a float nor an integer. A
    // missing value raises in the number, date and binary reads listed here, while ReadString
    // gives an empty text.
    struct TCase {
        const char *What;
        std::function<void()> Read;
        const char *Name; // the name the message names; nullptr: it reads without error
    } cases[] = {
        {"integer of a string", [&] { reg.ReadInteger(QStringLiteral("Text")); }, "Text"},
        {"bool of a string", [&] { reg.ReadBool(QStringLiteral("Text")); }, "Text"},
        {"string of an integer", [&] { reg.ReadString(QStringLiteral("Number")); }, "Number"},
        {"float of an integer", [&] { reg.ReadFloat(QStringLiteral("Number")); }, "Number"},
        {"binary of an integer", [&] { reg.ReadBinary(QStringLiteral("Number")); }, "Number"},
        {"binary of a string", [&] { reg.ReadBinary(QStringLiteral("Text")); }, "Text"},
        {"float of 4 bytes", [&] { reg.ReadFloat(QStringLiteral("Four")); }, "Four"},
        {"integer of 4 bytes", [&] { reg.ReadInteger(QStringLiteral("Four")); }, "Four"},
        {"string of a list", [&] { reg.ReadString(QStringLiteral("List")); }, "List"},
        {"list of a string", [&] { reg.ReadMultiString(QStringLiteral("Text")); }, "Text"},
        {"int64 of an integer", [&] { reg.ReadInt64(QStringLiteral("Number")); }, "Number"},
        {"missing integer", [&] { reg.ReadInteger(QStringLiteral("Missing")); }, "Missing"},
        {"missing bool", [&] { reg.ReadBool(QStringLiteral("Missing")); }, "Missing"},
        {"missing float", [&] { reg.ReadFloat(QStringLiteral("Missing")); }, "Missing"},
        {"missing date", [&] { reg.ReadDateTime(QStringLiteral("Missing")); }, "Missing"},
        {"missing binary", [&] { reg.ReadBinaryData(QStringLiteral("Missing"), small, 2); }, "Missing"},
        {"missing string", [&] { EXPECT_EQ(reg.ReadString(QStringLiteral("Missing")), QString()); }, nullptr},
        {"string of a string", [&] { EXPECT_EQ(reg.ReadString(QStringLiteral("text")), "5"); }, nullptr},
        {"integer of an integer", [&] { EXPECT_EQ(reg.ReadInteger(QStringLiteral("number")), 5); }, nullptr},
    };
    for (const TCase &c : cases) {
        // The message is compared whole. An empty one stands for a call that raised nothing.
        const QString expected =
            c.Name ? QStringLiteral("Invalid data type for '%1'").arg(QString::fromLatin1(c.Name)) : QString();
        EXPECT_EQ(RaisedMessage(c.Read), expected) << c.What;
    }
    // Binary data larger than the buffer is refused, not cut.
    EXPECT_NE(RaisedMessage([&] { reg.ReadBinaryData(QStringLiteral("Four"), small, 2); }), QString());
    // The failed reads above have not created the value.
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Missing")));
}

TEST_F(RegistryTest, PathsAreRelativeToTheCurrentKeyUnlessTheyBeginWithABackslash)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Mirel"));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Sub"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Mirel\\Sub"));
    reg.WriteInteger(QStringLiteral("Deep"), 1);
    // The leading backslash starts at the root, and CurrentPath() gives the path without it.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Other"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Other"));
    // Makes both levels in one call and leaves Other as the current key, as HasSubKeys() and the
    // path checked below show.
    EXPECT_TRUE(reg.CreateKey(QStringLiteral("Child\\Grandchild")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Other\\Child\\Grandchild")));
    EXPECT_TRUE(reg.HasSubKeys());

    // A key that is missing is not opened, and the current key stays.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Missing"), false));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Other"));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Missing")));

    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software"), false));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Mirel\\Sub")));
    // Mirel lies under Software, so it is found relative to the current key but not from the root.
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Mirel")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Software\\Mirel")));

    // "" opens the root again.
    ASSERT_TRUE(reg.OpenKey(QString(), false));
    EXPECT_EQ(reg.CurrentPath(), QString());
    EXPECT_EQ(reg.GetKeyNames(), QStringList({"Software", "Other"}));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Sub"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Deep")), 1);

    // Other roots have files of their own.
    reg.SetRootKey(HKEY_USERS);
    // The Software key made above belongs to HKEY_CURRENT_USER. Changing the root also leaves the
    // former current key, so the next paths begin at the root of HKEY_USERS.
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral(".DEFAULT\\Software\\Mirel"), true));
    reg.WriteString(QStringLiteral("Hive"), QStringLiteral("default user"));
    reg.CloseKey();
    EXPECT_TRUE(ReadAll(FilePath(HKEY_USERS)).contains("[HKEY_USERS\\.DEFAULT\\Software\\Mirel]\n\"Hive\""));
    // A number that names no root raises at once instead of at the first access.
    EXPECT_THROW(reg.SetRootKey(0x12345678), ERegistryException);
}

TEST_F(RegistryTest, ReadOnlyAccessRefusesEveryChange)
{
    {
        TRegistry writer;
        ASSERT_TRUE(writer.OpenKey(QStringLiteral("Software\\Mirel\\Sub"), true));
        writer.WriteString(QStringLiteral("Kept"), QStringLiteral("yes"));
    }
    // Read after the writer is gone, as its destructor writes the file, and compared byte for byte
    // at the end.
    const QByteArray before = ReadAll(FilePath());

    // Expects each listed call to raise on the given object. Kept must still read "yes" at the
    // end, so DeleteValue, RenameValue and the calls on its parent key have to fail before they
    // change anything.
    auto writes = [](TRegistry &reg) {
        const std::vector<std::pair<const char *, std::function<void()>>> calls = {
            {"WriteString", [&] { reg.WriteString(QStringLiteral("Kept"), QStringLiteral("no")); }},
            {"WriteInteger", [&] { reg.WriteInteger(QStringLiteral("New"), 1); }},
            {"WriteBool", [&] { reg.WriteBool(QStringLiteral("New"), true); }},
            {"WriteFloat", [&] { reg.WriteFloat(QStringLiteral("New"), 1.5); }},
            {"WriteBinary", [&] { reg.WriteBinary(QStringLiteral("New"), "x"); }},
            {"WriteMultiString", [&] { reg.WriteMultiString(QStringLiteral("New"), {}); }},
            {"WriteInt64", [&] { reg.WriteInt64(QStringLiteral("New"), 1); }},
            {"DeleteValue", [&] { reg.DeleteValue(QStringLiteral("Kept")); }},
            {"RenameValue", [&] { reg.RenameValue(QStringLiteral("Kept"), QStringLiteral("Moved")); }},
            {"CreateKey", [&] { reg.CreateKey(QStringLiteral("New")); }},
            {"DeleteKey", [&] { reg.DeleteKey(QStringLiteral("\\Software\\Mirel")); }},
            {"MoveKey", [&] { reg.MoveKey(QStringLiteral("\\Software\\Mirel"), QStringLiteral("\\Moved"), true); }},
        };
        for (const auto &[what, call] : calls)
            EXPECT_THROW(call(), ERegistryException) << what;
    };

    {
        SCOPED_TRACE("read-only registry");
        // The object is read-only for its whole life: OpenKey may open a key that exists, but
        // creating one raises.
        TRegistry reg(true);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Sub"), false));
        EXPECT_EQ(reg.ReadString(QStringLiteral("Kept")), QStringLiteral("yes"));
        writes(reg);
        EXPECT_THROW(reg.OpenKey(QStringLiteral("\\Created"), true), ERegistryException);
        EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Created")));
    }
    {
        SCOPED_TRACE("key opened read-only");
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Mirel\\Sub")));
        EXPECT_EQ(reg.ReadString(QStringLiteral("Kept")), QStringLiteral("yes"));
        writes(reg);
        // A missing key is answered with false and no exception, just as OpenKey does when it may
        // not create.
        EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("\\Missing")));
        // Opened the usual way, the key is writable again.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirel\\Sub"), false));
        EXPECT_NO_THROW(reg.WriteString(QStringLiteral("Other"), QStringLiteral("x")));
        EXPECT_NO_THROW(reg.DeleteValue(QStringLiteral("Other")));
    }
    // Both are needed: Flush brings out a change that may still be waiting, and Reload keeps the
    // checks below from being answered from memory.
    TRegistry::Flush();
    TRegistry::Reload();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Sub"), false));
    EXPECT_EQ(reg.GetValueNames(), QStringList({"Kept"}));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Kept")), QStringLiteral("yes"));
    // The same bytes, although the value Other was written and deleted in between: the deletion
    // leaves no trace in the file.
    EXPECT_EQ(ReadAll(FilePath()), before);
}

TEST_F(RegistryTest, DeleteKeyTakesEverySubkeyAndMoveKeyAndRenameValueKeepTheData)
{
    {
        TRegistry reg;
        // Creates all the missing levels, so that Gone has two levels of subkeys to take with it.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Gone\\Deeper\\Deepest"), true));
        reg.WriteInteger(QStringLiteral("Deep"), 3);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirel\\Gone"), false));
        reg.WriteString(QStringLiteral("Top"), QStringLiteral("t"));
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirel\\Stays"), true));
        reg.WriteString(QStringLiteral("Here"), QStringLiteral("h"));
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirel\\From\\Child"), true));
        reg.WriteBinary(QStringLiteral("Bytes"), QByteArray("\0\1", 2));
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirel\\From"), false));
        reg.WriteInteger(QStringLiteral("Number"), 7);
        reg.WriteExpandString(QStringLiteral("Path"), QStringLiteral("%X%"));
    }
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel"), false));
        // Deleted under another spelling than it was made with. The second try finds nothing and
        // gives false, as does a key that never existed.
        EXPECT_TRUE(reg.DeleteKey(QStringLiteral("GONE")));
        EXPECT_FALSE(reg.DeleteKey(QStringLiteral("Gone")));
        EXPECT_FALSE(reg.DeleteKey(QStringLiteral("Never there")));

        // With false the source stays, which makes this a copy; with true below it is removed.
        reg.MoveKey(QStringLiteral("From"), QStringLiteral("Copy"), false);
        reg.MoveKey(QStringLiteral("From"), QStringLiteral("To"), true);
        reg.MoveKey(QStringLiteral("Stays"), QStringLiteral("Copy"), true); // the target is taken: nothing
        // The target lies inside the source. This raises, unlike the taken target above, which is
        // passed over in silence.
        EXPECT_THROW(reg.MoveKey(QStringLiteral("To"), QStringLiteral("To\\Inside"), false), ERegistryException);

        ASSERT_TRUE(reg.OpenKey(QStringLiteral("To"), false));
        reg.RenameValue(QStringLiteral("Number"), QStringLiteral("Renamed"));
        // The two names are equal when case is ignored, so the rename must not take the value
        // itself for one that is in the way.
        reg.RenameValue(QStringLiteral("Path"), QStringLiteral("PATH"));
        // Raises nothing; an exception here would end the test.
        reg.RenameValue(QStringLiteral("Missing"), QStringLiteral("Anything"));
    }
    TRegistry::Reload();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel"), false));
    // To stands last, where the move created it, and From is gone.
    EXPECT_EQ(reg.GetKeyNames(), QStringList({"Stays", "Copy", "To"}));
    for (const char *gone : {"Gone", "Gone\\Deeper", "Gone\\Deeper\\Deepest", "From", "From\\Child"})
        EXPECT_FALSE(reg.KeyExists(QString::fromLatin1(gone))) << gone;
    // The bare word is searched for, so the line of a deeper subkey left behind would show as
    // well.
    EXPECT_FALSE(ReadAll(FilePath()).contains("Gone"));
    for (const char *key : {"Copy", "To"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirel\\") + QString::fromLatin1(key), false));
        // Copy was made before the values were renamed and keeps Number and Path, while To has
        // Renamed and PATH. The data and the subkey Child must be the same in both.
        const bool renamed = QByteArray(key) == "To";
        EXPECT_EQ(reg.ReadInteger(renamed ? QStringLiteral("Renamed") : QStringLiteral("Number")), 7);
        EXPECT_EQ(reg.GetDataType(QStringLiteral("Path")), TRegDataType::rdExpandString);
        EXPECT_EQ(reg.ReadString(QStringLiteral("Path")), QStringLiteral("%X%"));
        EXPECT_TRUE(reg.GetValueNames().contains(renamed ? QStringLiteral("PATH") : QStringLiteral("Path")));
        EXPECT_FALSE(reg.ValueExists(renamed ? QStringLiteral("Number") : QStringLiteral("Renamed")));
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Child"), false));
        EXPECT_EQ(reg.ReadBinary(QStringLiteral("Bytes")), QByteArray("\0\1", 2));
    }
}

TEST_F(RegistryTest, ADamagedFileIsRefusedAndLeftAlone)
{
    // Line is the number the message must name, counted from 1 with blank lines and comments.
    // Where hex data runs over several lines it is the line with the bad digits: 0g stands in the
    // third line of the data and gives 6. Data that breaks off after its last backslash is
    // reported at that line, 4.
    struct TCase {
        // Among the contents are a wrong first line, a value before any key, nine hex digits where
        // 32 bits take eight, text after the closing quote, a key of another root and a path with
        // an empty name in it.
        const char *Content;
        int Line;
    } cases[] = {
        {"REGEDIT5\n", 1},
        {"\n; comment\nREGEDIT4\n\n\"x\"=\"y\"\n", 5},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\a]\n\"x\"=dword:xyz\n", 4},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\a]\n\"x\"=dword:123456789\n", 4},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\a]\n\"x\"=\"not closed\n", 4},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\a]\n\"x\"=\"a\" b\n", 4},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\a]\n\"x\"=hex:01,zz\n", 4},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\a]\n\"x\"=hex:01,\\\n  02,\\\n  0g\n", 6},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\a]\n\"x\"=hex:01,\\\n", 4},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\a]\n\"x\"=hex(zz):01\n", 4},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\a]\n\"x\"=text\n", 4},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\a]\n\"x\"\n", 4},
        {"REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\a]\r\n", 3},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\a\n", 3},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\a\\\\b]\n", 3},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\a]\nx=1\n", 4},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Content);
        TRegistry::Reload();
        const QByteArray content(c.Content);
        WriteAll(FilePath(), content);
        const QString line = QStringLiteral("line %1:").arg(c.Line);
        // Twice, with a new object each time: the refusal must come again and not turn into an
        // empty store after the first report.
        for (int attempt = 0; attempt < 2; ++attempt) {
            TRegistry reg;
            const QString opened = RaisedMessage([&] { reg.OpenKey(QStringLiteral("a"), false); });
            EXPECT_TRUE(opened.contains(FilePath())) << opened.toStdString();
            EXPECT_TRUE(opened.contains(line)) << opened.toStdString();
            // A write must raise as well. If the damaged file passed for an empty store, writing
            // would lose what can still be repaired in it; the comparison of the bytes below
            // guards that.
            EXPECT_NE(RaisedMessage([&] { reg.WriteString(QStringLiteral("x"), QStringLiteral("y")); }), QString());
            EXPECT_NE(RaisedMessage([&] { reg.ReadString(QStringLiteral("x")); }), QString());
        }
        EXPECT_EQ(ReadAll(FilePath()), content);
    }

    // Changes made before the file was damaged stay pending and reach the repaired file.
    WriteAll(FilePath(), QByteArray());
    TRegistry::Reload();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Keep"), true));
    reg.WriteString(QStringLiteral("Pending"), QStringLiteral("yes"));
    // Comes into the file while Pending exists in this process alone.
    const QByteArray damaged = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Keep]\n\"Other\"=broken\n";
    WriteAll(FilePath(), damaged);
    // Even a value this process set itself is not given out while the file is damaged, and Flush
    // must not write over the file either.
    EXPECT_THROW(reg.ReadString(QStringLiteral("Pending")), ERegistryException);
    EXPECT_THROW(TRegistry::Flush(), ERegistryException);
    EXPECT_EQ(ReadAll(FilePath()), damaged);
    WriteAll(FilePath(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Keep]\n\"Other\"=\"repaired\"\n");
    // No Reload and no new OpenKey: the object notices the repaired file by itself and lays its
    // pending value over the content.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Pending")), QStringLiteral("yes"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Other")), QStringLiteral("repaired"));
    reg.CloseKey();
    TRegistry::Reload();
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Keep"), false));
    // Other stands first because it was in the file; the pending value is added behind it.
    EXPECT_EQ(reg.GetValueNames(), QStringList({"Other", "Pending"}));

    // An empty file and a missing file are empty stores.
    for (const bool remove : {false, true}) {
        TRegistry::Reload();
        // The second round has no file at all. The first has a byte order mark and blank lines
        // only, which passes although the REGEDIT4 line is absent.
        if (remove)
            QFile::remove(FilePath());
        else
            WriteAll(FilePath(), "\xEF\xBB\xBF\r\n\r\n");
        TRegistry empty;
        EXPECT_FALSE(empty.KeyExists(QStringLiteral("Keep"))) << remove;
        EXPECT_EQ(empty.GetKeyNames(), QStringList()) << remove;
    }
}

// Keys nest at most 512 levels and their names have at most 255 characters, as in the registry: a file beyond that
// is refused like a damaged one (every key is written with its whole path, so a file of a few hundred kilobytes
// nested a hundred thousand levels deep would be written as gigabytes), and the program cannot make such keys.
TEST_F(RegistryTest, KeysBeyondTheRegistrysDepthAndNameLimitsAreRefused)
{
    // Joins Depth names of NameLength letters each: path(3, 2) is kk\kk\kk.
    const auto path = [](int Depth, int NameLength) {
        QStringList parts(Depth, QString(NameLength, QLatin1Char('k')));
        return parts.join(QLatin1Char('\\'));
    };
    // 512 levels and 255 characters are the last that pass, 513 and 256 the first refused. The
    // root does not count as a level.
    struct TCase {
        int Depth, NameLength;
        bool Refused;
    } cases[] = {{512, 1, false}, {513, 1, true}, {200000, 1, true}, {3, 255, false}, {3, 256, true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Depth << " levels, names of " << c.NameLength);
        TRegistry::Reload();
        const QByteArray content = "REGEDIT4\n\n[HKEY_CURRENT_USER\\" + path(c.Depth, c.NameLength).toLatin1() +
                                   "]\n\"x\"=\"y\"\n";
        WriteAll(FilePath(), content);
        TRegistry reg;
        // Any access reads the whole file, so opening just k is enough to meet the refusal. In the
        // accepted case with long names there is no key k, which gives false but no message.
        const QString opened = RaisedMessage([&] { reg.OpenKey(QStringLiteral("k"), false); });
        if (!c.Refused) {
            EXPECT_EQ(opened, QString());
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + path(c.Depth, c.NameLength), false));
            EXPECT_EQ(reg.ReadString(QStringLiteral("x")), QStringLiteral("y"));
            continue;
        }
        EXPECT_TRUE(opened.contains(QStringLiteral("line 3:"))) << opened.toStdString();
        EXPECT_TRUE(opened.contains(c.NameLength > 255 ? QStringLiteral("longer than 255 characters")
                                                       : QStringLiteral("deeper than 512 levels")))
            << opened.toStdString();
        // An object that has opened no key must be refused as well when it writes.
        EXPECT_NE(RaisedMessage([&] { TRegistry().WriteString(QStringLiteral("x"), QStringLiteral("y")); }), QString());
        EXPECT_EQ(ReadAll(FilePath()), content);
    }

    // Nor does the program make such keys: creating them and moving a key below them raise, nothing is written.
    WriteAll(FilePath(), "REGEDIT4\n");
    TRegistry::Reload();
    TRegistry reg;
    // One level too many although the names are short; the next call has two levels only, but
    // names of 256 characters.
    EXPECT_NE(RaisedMessage([&] { reg.OpenKey(QStringLiteral("\\") + path(513, 1), true); }), QString());
    EXPECT_NE(RaisedMessage([&] { reg.CreateKey(QStringLiteral("\\") + path(2, 256)); }), QString());
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + path(510, 1), true));
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Other"), true));
    reg.CloseKey();
    // The top k becomes c, at level 4, and the 509 levels below it would reach 4 + 509 = 513. The
    // 510 levels were fine where they stood, so the move has to count the target's depth as well.
    const QString moved = RaisedMessage([&] { reg.MoveKey(QStringLiteral("\\k"), QStringLiteral("\\Other\\a\\b\\c"), true); });
    EXPECT_TRUE(moved.contains(QStringLiteral("deeper than 512 levels"))) << moved.toStdString();
    TRegistry::Flush();
    TRegistry::Reload();
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\") + path(510, 1)));
    // The refused move leaves nothing half done: not even a, the first level on the way to the
    // target, was made.
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Other\\a")));
}

TEST_F(RegistryTest, KeyLinesReadAsTheirWholePathWhateverTheLineBeforeThemShares)
{
    // A line that starts with the text of the one before names a subkey only at a whole name; a path shared
    // with the line before still counts to the depth limit.
    WriteAll(FilePath(), "REGEDIT4\n\n"
                         "[HKEY_CURRENT_USER\\Software\\Test]\n\"v\"=\"1\"\n"
                         "[HKEY_CURRENT_USER\\Software\\Testing]\n\"v\"=\"2\"\n"
                         "[HKEY_CURRENT_USER\\Software\\Testing\\Sub]\n\"v\"=\"3\"\n"
                         "[HKEY_CURRENT_USER\\Software]\n\"v\"=\"4\"\n"
                         "[HKEY_CURRENT_USER\\Software\\Test\\Sub]\n\"v\"=\"5\"\n"
                         "[hkey_current_user\\software\\TEST]\n\"w\"=\"6\"\n"
                         "[HKEY_CURRENT_USER]\n\"v\"=\"7\"\n");
    TRegistry reg;
    // Test is the beginning of Testing, so comparing letters alone would take the second line for
    // something below the first. The later lines go back up to Software, into Test again in
    // another case and to the root, and each value must lie in its own key.
    for (const auto &[key, name, value] :
         {std::tuple{"\\Software\\Test", "v", "1"}, std::tuple{"\\Software\\Testing", "v", "2"},
          std::tuple{"\\Software\\Testing\\Sub", "v", "3"}, std::tuple{"\\Software", "v", "4"},
          std::tuple{"\\Software\\Test\\Sub", "v", "5"}, std::tuple{"\\Software\\Test", "w", "6"},
          std::tuple{"\\", "v", "7"}}) {
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(key), false)) << key;
        EXPECT_EQ(reg.ReadString(QString::fromLatin1(name)), QString::fromLatin1(value)) << key;
    }
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software"), false));
    QStringList keys = reg.GetKeyNames();
    // Sorted first, so the check does not depend on the order. The line with TEST adds no third
    // name, as it is the same key as Test.
    keys.sort();
    EXPECT_EQ(keys, QStringList({"Test", "Testing"}));

    // The first path has 400 levels and is allowed. The second repeats it and adds 113, which
    // makes 513; a reader that counted only the added part would let it pass.
    const QByteArray deep = "HKEY_CURRENT_USER" + QByteArray("\\k").repeated(400);
    const QByteArray content = "REGEDIT4\n\n[" + deep + "]\n[" + deep + QByteArray("\\k").repeated(113) + "]\n";
    WriteAll(FilePath(), content);
    TRegistry::Reload();
    const QString refused = RaisedMessage([&] { TRegistry().OpenKey(QStringLiteral("\\k"), false); });
    EXPECT_TRUE(refused.contains(QStringLiteral("line 4:")) && refused.contains(QStringLiteral("deeper than 512")))
        << refused.toStdString();
    EXPECT_EQ(ReadAll(FilePath()), content);
}

TEST_F(RegistryTest, APrivateFolderIsWrittenWithoutTheLockBetweenProcesses)
{
    // Closes the key and flushes as well, so the value is in the file when the call returns.
    const auto write = [](qint32 Value) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Test"), true));
        reg.WriteInteger(QStringLiteral("N"), Value);
        reg.CloseKey();
        TRegistry::Flush();
    };
    // The second argument marks the folder as private to this process; no lock file may then
    // appear beside the store file.
    TRegistry::SetStoreFolder(Folder(), true);
    write(5);
    EXPECT_FALSE(QFile::exists(FilePath() + QStringLiteral(".lock")));
    // The value must now come from the file: leaving out the lock must not mean leaving out the
    // write.
    TRegistry::Reload();
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Test"), false));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("N")), 5);
    }
    EXPECT_TRUE(ReadAll(FilePath()).contains("\"N\"=dword:00000005"));
    // Shared again: written under the lock.
    TRegistry::SetStoreFolder(Folder());
    // The lock file is still there after the write, so its presence can be checked below. Writing
    // 6 and not 5 again makes this a real change.
    write(6);
    EXPECT_TRUE(QFile::exists(FilePath() + QStringLiteral(".lock")));
    EXPECT_TRUE(ReadAll(FilePath()).contains("\"N\"=dword:00000006"));
}

TEST_F(RegistryTest, TheFileIsParsedAgainOnlyWhenItsIdentityChanges)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Cache"), true));
        reg.WriteString(QStringLiteral("Value"), QStringLiteral("old"));
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Cache"), false));
    // This read makes the process hold the parsed file, which the next steps rely on.
    ASSERT_EQ(reg.ReadString(QStringLiteral("Value")), QStringLiteral("old"));

    // The same inode, size and modification time: the bytes are not read again.
    struct stat before;
    const QByteArray native = QFile::encodeName(FilePath());
    // The times are taken before the change, to be put back after it.
    ASSERT_EQ(::stat(native.constData(), &before), 0);
    QByteArray content = ReadAll(FilePath());
    ASSERT_TRUE(content.contains("\"old\""));
    // Both texts are equally long, so the size stays the same.
    content.replace("\"old\"", "\"new\"");
    {
        QFile f(FilePath());
        // Opened without truncating and written over in place, which keeps the inode.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(content), content.size());
    }
    // Writing has moved the modification time, so both times are set back and the file looks
    // untouched.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(reg.ReadString(QStringLiteral("Value")), QStringLiteral("old"));

    // Another modification time: read again.
    struct timespec later[2] = {before.st_atim, before.st_mtim};
    // One nanosecond is enough. The remainder keeps the field below a full second: 999999999
    // becomes 0, an earlier time, which serves as well because it is different.
    later[1].tv_nsec = (later[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), later, 0), 0);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Value")), QStringLiteral("new"));
}

// Another process writes while this one has a change waiting. Both must end up in the file,
// whichever process writes last.
TEST_F(RegistryTest, AnotherProcessesFlushedChangesAreSeenAndPendingOnesSurviveThem)
{
    const QMap<QString, QString> env = {{QStringLiteral("MIREL_REGISTRY_DIR"), Folder()}};
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel"), true));
    reg.CreateKey(QStringLiteral("\\Obsolete"));
    // Puts \Obsolete into the file, where the second child will delete it.
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel"), false));
    // Read once before the child runs, so this process has seen the file without Greeting and has
    // to notice the change.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Greeting")), QString());
    reg.WriteString(QStringLiteral("Mine"), QStringLiteral("not written yet"));

    TChildResult child = RunChildProcess(
        QStringLiteral("registry_set_string"),
        {QStringLiteral("Software\\Mirel"), QStringLiteral("Greeting"), QStringLiteral("hello")}, env);
    ASSERT_TRUE(child.Succeeded()) << child.Describe().toStdString();
    // No Reload: the read itself finds the child's change, and Mine, still pending, stays visible
    // beside it.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Greeting")), QStringLiteral("hello"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Mine")), QStringLiteral("not written yet"));
    // Closing must write Mine into the file as it is now, not write back the state this process
    // read first, which had no Greeting.
    reg.CloseKey();
    const QByteArray file = ReadAll(FilePath());
    EXPECT_TRUE(file.contains("\"Greeting\"=\"hello\"")) << file.toStdString();
    EXPECT_TRUE(file.contains("\"Mine\"=\"not written yet\"")) << file.toStdString();

    // Changes of a process that never closes its key reach the file when it ends.
    child = RunChildProcess(QStringLiteral("registry_write_without_close"),
                            {QStringLiteral("Software\\Mirel"), QStringLiteral("AtExit"), QStringLiteral("flushed")},
                            env);
    ASSERT_TRUE(child.Succeeded()) << child.Describe().toStdString();
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("AtExit")), QStringLiteral("flushed"));
    // The value and the deleted key, both left pending by the child, were written when it ended.
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Obsolete")));
}

// A burst of changes between two looks (more than the watch's ring holds) does not blind the reader to later ones.
TEST_F(RegistryTest, ChangesAfterABurstOfOtherProcessesWritesAreSeen)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Shared"), true));
    reg.WriteString(QStringLiteral("last burst"), QStringLiteral("none"));
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Shared"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("last burst")), QStringLiteral("none"));

    // The id makes the child's value "last burst", the one read here, and 40 rounds leave it at
    // 39. This process does not look at the file until the child has ended.
    ASSERT_TRUE(RunChildProcess(QStringLiteral("registry_writer"), {Folder(), QStringLiteral("burst"), QStringLiteral("40")})
                    .Succeeded());
    EXPECT_EQ(reg.ReadString(QStringLiteral("last burst")), QStringLiteral("39"));
    // Two changes one after the other: seeing the first does not yet show that the next one will
    // be noticed too.
    for (const QString &value : {QStringLiteral("after"), QStringLiteral("and again")}) {
        const TChildResult child =
            RunChildProcess(QStringLiteral("registry_set_string"),
                            {QStringLiteral("Software\\Mirel\\Shared"), QStringLiteral("last burst"), value},
                            {{QStringLiteral("MIREL_REGISTRY_DIR"), Folder()}});
        ASSERT_TRUE(child.Succeeded()) << child.Describe().toStdString();
        EXPECT_EQ(reg.ReadString(QStringLiteral("last burst")), value);
    }
}

// A program may read its settings on a thread of its own while it starts: the watch on the folder, begun there,
// still notices other processes' changes after that thread has ended.
TEST_F(RegistryTest, ChangesAreSeenWhenTheFirstReadWasOnAThreadThatHasEnded)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Shared"), true));
        reg.WriteString(QStringLiteral("value"), QStringLiteral("first"));
    }
    TRegistry::Flush();
    TRegistry::SetStoreFolder(Folder()); // the watch begins again with the next read
    QString read;
    // Joined at once, so the thread and its object are gone before a child writes, and the text
    // can be read without a lock.
    std::thread([&read]() {
        TRegistry reg;
        if (reg.OpenKey(QStringLiteral("Software\\Mirel\\Shared"), false))
            read = reg.ReadString(QStringLiteral("value"));
    }).join();
    // An empty text would mean that the thread never opened the key, and the rest would then not
    // test a read begun there.
    EXPECT_EQ(read, QStringLiteral("first"));

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Shared"), false));
    for (const QString &value : {QStringLiteral("second"), QStringLiteral("third")}) {
        const TChildResult child =
            RunChildProcess(QStringLiteral("registry_set_string"),
                            {QStringLiteral("Software\\Mirel\\Shared"), QStringLiteral("value"), value},
                            {{QStringLiteral("MIREL_REGISTRY_DIR"), Folder()}});
        ASSERT_TRUE(child.Succeeded()) << child.Describe().toStdString();
        EXPECT_EQ(reg.ReadString(QStringLiteral("value")), value);
    }
}

// Four processes change the same key of the same file at once. Each write has to take in what the
// others have written since, or their values would be lost.
TEST_F(RegistryTest, ProcessesWritingAtTheSameTimeLoseNothing)
{
    const int writers = 3;
    const int count = 60;
    std::vector<std::unique_ptr<QProcess>> children;
    for (int w = 0; w < writers; ++w) {
        // Started without waiting, so the children run beside each other and beside the loop
        // below.
        children.push_back(StartChildProcess(QStringLiteral("registry_writer"),
                                             {Folder(), QString::number(w), QString::number(count)}));
    }
    // This process writes too, into the same key.
    for (int i = 0; i < count; ++i) {
        // Destroyed at the end of each round, so this process writes its values one at a time
        // among the children's.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Shared"), true));
        reg.WriteInteger(QStringLiteral("parent_%1").arg(i), i);
    }
    for (auto &child : children) {
        // Waits for the child to end; the counting below holds only when all the writers are done.
        const TChildResult result = FinishChildProcess(*child);
        ASSERT_TRUE(result.Succeeded()) << result.Describe().toStdString();
    }

    TRegistry::Reload();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Shared"), false));
    // (3 + 1) * 60 + 3 = 243: sixty values from each of the four processes and one "last" value
    // from each child. A smaller number means that a write replaced the file from an older state.
    EXPECT_EQ(reg.GetValueNames().size(), (writers + 1) * count + writers);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("parent_%1").arg(i)), i);
        for (int w = 0; w < writers; ++w)
            EXPECT_EQ(reg.ReadInteger(QStringLiteral("w%1_%2").arg(w).arg(i)), i) << w;
    }
    for (int w = 0; w < writers; ++w)
        EXPECT_EQ(reg.ReadString(QStringLiteral("last %1").arg(w)), QString::number(count - 1));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));
}

// Writing a value as it stands is no change: nothing of it is pending, so a later change another process writes is
// neither hidden in this process nor written over when the key closes.
TEST_F(RegistryTest, AValueWrittenAsItStandsIsNoChange)
{
    const QMap<QString, QString> env = {{QStringLiteral("MIREL_REGISTRY_DIR"), Folder()}};
    {
        // Destroyed at the end of the block, so red and 5 are in the file before the second object
        // writes them again.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Same"), true));
        reg.WriteString(QStringLiteral("Colour"), QStringLiteral("red"));
        reg.WriteInteger(QStringLiteral("Count"), 5);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Same"), false));
    reg.WriteString(QStringLiteral("colour"), QStringLiteral("red")); // the name in another spelling
    // Another type is a change, even with the same text.
    reg.WriteString(QStringLiteral("Count"), QStringLiteral("5"));

    const TChildResult child = RunChildProcess(
        QStringLiteral("registry_set_string"),
        {QStringLiteral("Software\\Mirel\\Same"), QStringLiteral("Colour"), QStringLiteral("blue")}, env);
    ASSERT_TRUE(child.Succeeded()) << child.Describe().toStdString();
    EXPECT_EQ(reg.ReadString(QStringLiteral("Colour")), QStringLiteral("blue"));
    // The change from number to text was still pending while the child wrote, and it is kept.
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Count")), TRegDataType::rdString);
    reg.CloseKey();
    const QByteArray file = ReadAll(FilePath());
    EXPECT_TRUE(file.contains("\"Colour\"=\"blue\"")) << file.toStdString();
    EXPECT_TRUE(file.contains("\"Count\"=\"5\"")) << file.toStdString();
}

TEST_F(RegistryTest, ABatchWritesTheChangesOfManyKeysOnceWhenItEnds)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Batch"), true));
        reg.WriteInteger(QStringLiteral("Before"), 1);
    }
    const QByteArray before = ReadAll(FilePath());
    ASSERT_TRUE(before.contains("\"Before\"=dword:00000001")) << before.toStdString();
    {
        // While a batch lives, closing a key or destroying an object writes nothing; the changes
        // wait in memory for the batch's destructor at the end of this block.
        const TRegistryWriteBatch batch;
        {
            const TRegistryWriteBatch inner; // batches nest: the outermost one writes
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Batch\\Toolbar 1"), true));
            reg.WriteBool(QStringLiteral("Visible"), true);
        }
        for (int i = 2; i <= 5; ++i) {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Batch\\Toolbar %1").arg(i), true));
            reg.WriteInteger(QStringLiteral("DockRow"), i);
            // Outside a batch this call would write the file.
            reg.CloseKey();
        }
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Batch"), false));
            EXPECT_TRUE(reg.DeleteValue(QStringLiteral("Before")));
            // Seen in this process at once; the file is not written yet.
            EXPECT_TRUE(reg.KeyExists(QStringLiteral("Toolbar 5")));
            // Unchanged although five toolbar keys have been made and their objects closed or
            // destroyed.
            EXPECT_EQ(ReadAll(FilePath()), before);
        }
        EXPECT_EQ(ReadAll(FilePath()), before);
    }
    const QByteArray after = ReadAll(FilePath());
    EXPECT_FALSE(after.contains("\"Before\"")) << after.toStdString();
    EXPECT_TRUE(after.contains("[HKEY_CURRENT_USER\\Software\\Mirel\\Batch\\Toolbar 1]\n\"Visible\"=dword:00000001"))
        << after.toStdString();
    // The file holds hexadecimal digits, but for 2 to 5 they are the same as decimal ones, so base
    // 10 serves: 5 gives 00000005.
    for (int i = 2; i <= 5; ++i)
        EXPECT_TRUE(after.contains(QStringLiteral("\"DockRow\"=dword:%1").arg(i, 8, 10, QLatin1Char('0')).toUtf8()))
            << i;

    // After the batch, closing a key writes at once again.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel\\Batch"), false));
    reg.WriteInteger(QStringLiteral("After"), 2);
    reg.CloseKey();
    EXPECT_TRUE(ReadAll(FilePath()).contains("\"After\"=dword:00000002"));
}

TEST_F(RegistryTest, AFileChangedElsewhereToTheSameSizeIsReadWhereverTheChangeLies)
{
    // A file of some 200 KB (read in pieces), changed by another program to the same size at its start, in a later
    // piece and in its last value; a byte order mark that begins a line inside the file stays part of that line.
    QByteArray content = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Big]\n";
    // Each line has 101 bytes, so 2000 of them make about 200 KB. The padding to four digits keeps
    // the lines equally long.
    for (int i = 0; i < 2000; ++i)
        content += "\"v" + QByteArray::number(i).rightJustified(4, '0') + "\"=\"" + QByteArray(90, 'a') + "\"\n";
    content += "\"last\"=\"aaaa\"\n";
    WriteAll(FilePath(), content);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Big"), false));
    // Makes the process hold the unchanged file before the changes begin.
    ASSERT_EQ(reg.ReadString(QStringLiteral("v1000")), QString(90, QLatin1Char('a')));
    for (const char *value : {"v0000", "v1000", "last"}) {
        const QByteArray line = "\"" + QByteArray(value) + "\"=\"";
        const qsizetype at = content.indexOf(line) + line.size();
        // indexOf gives -1 for a line that is not there, which makes at one less than the line's
        // length and fails here, before a wrong byte is changed.
        ASSERT_GT(at, line.size());
        // The first letter of the text changes from a to b and the size stays the same.
        content[at] = 'b';
        WriteAll(FilePath(), content);
        // The first entry leaves the access time alone. The second becomes the present time plus
        // 10 to 1009 seconds, depending on the place of the change.
        struct timespec later[2] = {{0, UTIME_OMIT}, {0, 0}};
        ::clock_gettime(CLOCK_REALTIME, &later[1]);
        later[1].tv_sec += 10 + at % 1000; // another time, whatever the clock's step
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(FilePath()).constData(), later, 0), 0);
        EXPECT_TRUE(reg.ReadString(QString::fromLatin1(value)).startsWith(QLatin1Char('b'))) << value;
        // A change of this process keeps the other program's.
        reg.WriteInteger(QStringLiteral("Mine"), 1);
        // In the first round Mine is new, so closing writes the whole file and the other program's
        // letter has to come through. Later it stands there as 1 already, which is no change.
        reg.CloseKey();
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Big"), false));
        EXPECT_TRUE(reg.ReadString(QString::fromLatin1(value)).startsWith(QLatin1Char('b'))) << value;
        // Read again because the file now holds Mine too; the next round changes this content and
        // not the old one.
        content = ReadAll(FilePath());
    }
    WriteAll(FilePath(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Bom]\n\"Hex\"=hex:01,\\\n\xEF\xBB\xBF" "02\n");
    TRegistry::Reload();
    // The mark stands before 02 in a continued line, so it becomes part of the hex data, which is
    // then damaged and refused. Skipping it there would hide the damage.
    EXPECT_FALSE(RaisedMessage([] { TRegistry().OpenKey(QStringLiteral("\\Bom"), false); }).isEmpty());
}
