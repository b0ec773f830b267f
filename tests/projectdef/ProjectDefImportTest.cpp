// Table definitions made from a legacy symbol-key table and from a text-style library, and the text-style picker.
#include "ProjectDefDialogsTestSupport.h"
#include "ProjectDefTestSupport.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "outsidedraw/uOutsideDraw.h"
#include "platform/uProgramInfo.h"
#include "projectdef/fGetStyle.h"
#include "projectdef/fGetStyleLib.h"
#include "projectdef/fImportZDBF.h"
#include "projectdef/fReadStyleLib.h"
#include "projectdef/fZnackyDBF.h"
#include "support/ModalScript.h"
#include "support/SymbolLibraryFixtures.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/TransferTestSupport.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

namespace {

// The order counts: rows below are written as texts in this order, one test swaps the type of
// entry 0 (the code), and another takes the first four entries to get a table without DISP_ZNAC.
const QList<std::pair<QByteArray, OGRFieldType>> KeyFields = {
    {"KOD_OBJEKT", OFTInteger}, {"TYP_OBJEKT", OFTString}, {"NAZEV", OFTString},
    {"DISP_BARVA", OFTInteger}, {"DISP_ZNAC", OFTInteger},  {"KATEGORIE", OFTString},
};

class ProjectDefImportTest : public testing::Test {
protected:
    // Editor is built with a pointer to App, so App is declared first and outlives it.
    TProjectDefDialogsApp App;
    std::unique_ptr<TZnackyDBFF> Editor;
    QTemporaryDir Dir;

    void SetUp() override
    {
        // Done ahead of the test body, which makes symbol libraries, style libraries and transfer
        // drawings.
        RegisterTransferServer();
        RegisterOutsideDrawServers();
    }
    // The editor goes while App and the temporary folder still exist, rather than being left to
    // member destruction, which would remove Dir first.
    void TearDown() override { Editor.reset(); }

    // Replaces the previous editor and fills a new tree from App.Definition. Imported tables go
    // into the editor's tree and not into that definition, so reopening brings back the starting
    // state between the rounds of a loop. References and table pointers taken from the earlier
    // editor are dead after this call.
    TZnackyDBFF &OpenEditor()
    {
        Editor = std::make_unique<TZnackyDBFF>(nullptr, &App);
        Editor->Localize();
        Editor->FillTree(&App.Definition);
        return *Editor;
    }
    int AddSymbolLibrary(const QString &Name, const QString &File, const QList<qint32> &Points,
                         const QList<qint32> &Lines, const QList<qint32> &Areas)
    {
        return AddNumberedSymbolLibrary(App.Libs, Name, File, Points, Lines, Areas);
    }
    // Makes a style file in the temporary folder and registers it as an open library. FileName is
    // set to the same path because imported tables and the style picker identify a library by its
    // file, while the returned index is what ReadStyleLibByDialog takes.
    int AddStyleLibrary(const QString &Name, const QStringList &Styles)
    {
        const QString file = Dir.filePath(Name + QStringLiteral(".tts"));
        ComPtr<ISymbolLibrary> lib = MakeStyleLibrary(file, Styles);
        const int index = App.Styles.AddLibrary(Name, Name + QStringLiteral(" styles"), ComPtr<IDispatch>(lib));
        auto draw = std::make_unique<TSymbolTransferDraw>(nullptr, StyleLibraryTransfer(lib), 75, 250);
        draw->GeometryKind = 1;
        App.Styles.GetItem(index)->Draw = std::move(draw);
        App.Styles.GetItem(index)->FileName = file;
        return index;
    }
    // Reads the node texts directly under the root. Tests use it mostly for the count, which shows
    // whether a table was added or replaced.
    QStringList RootChildren() const
    {
        QStringList texts;
        for (int i = 0; i < Editor->RootNode->childCount(); ++i)
            texts << Editor->RootNode->child(i)->text(0);
        return texts;
    }
    TTableDef_ *RootTable(const QString &Name) const
    {
        // Searches from the bottom, so with equal names the lowest node wins. Nodes of another
        // class or without a table are skipped. The pointer stays owned by its node; null means no
        // such table.
        for (int i = Editor->RootNode->childCount() - 1; i >= 0; --i) {
            auto *node = dynamic_cast<TZnackyDBFNode *>(Editor->RootNode->child(i));
            if (node && node->Table && node->Table->GetName() == Name)
                return node->Table.get();
        }
        return nullptr;
    }
};

TImportZDBFF &Wizard(QDialog &Form)
{
    // The reference cast throws std::bad_cast if another dialog is open, so a script that meets
    // the wrong form fails at once instead of reading foreign memory.
    return dynamic_cast<TImportZDBFF &>(Form);
}

// Writes a text into a field of a record (from 0) of a DBF file as the file stores it, right-aligned in the
// field's width: what a numeric field holds when another program wrote it, beyond what GDAL writes.
void PatchKeyDbfField(const QString &Path, int Record, const QByteArray &Field, const QByteArray &Text)
{
    // The whole file is read, changed in memory and written back with its length unchanged. Since
    // it is read afresh on each call, several patches and a deletion mark on one file add up.
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray data = file.readAll();
    // Reads a 16-bit little-endian number. The quint8 casts keep bytes from 0x80 up from turning
    // negative: 0xE1 0x00 gives 225. The shift binds tighter than the bitwise or, so the high byte
    // is moved before the two are joined.
    const auto word = [&data](int At) { return int(quint8(data.at(At))) | int(quint8(data.at(At + 1))) << 8; };
    const int headerLength = word(8), recordLength = word(10);
    // Starts at 1 because the first byte of a DBF record is its deletion flag; the widths of the
    // fields passed over are then added.
    int offset = 1;
    // Field descriptors are 32 bytes each, start at byte 32 and end at a 0x0D byte. Byte 16 of a
    // descriptor is the field's width.
    for (int at = 32; quint8(data.at(at)) != 0x0D; at += 32) {
        const int length = quint8(data.at(at + 16));
        // The zero byte is part of the comparison so that a name that merely begins with Field
        // does not match. A ten-letter name such as KOD_OBJEKT just fits the 11 bytes with its
        // terminator.
        if (data.mid(at, 11).startsWith(Field + '\0')) {
            // A longer text would shift the fields and records behind it. A failed ASSERT leaves
            // this helper but not the calling test, which goes on with the file unpatched.
            ASSERT_LE(Text.size(), length);
            // In a field six wide, "12a" is stored as three blanks and then 12a. The replacement
            // has exactly the field's width, so the offsets of later records hold.
            const QByteArray stored = QByteArray(length - Text.size(), ' ') + Text;
            data.replace(headerLength + Record * recordLength + offset, length, stored);
            file.seek(0);
            ASSERT_EQ(file.write(data), data.size());
            return;
        }
        offset += length;
    }
    FAIL() << "no field " << Field.constData();
}

// Marks a record (from 0) of a DBF file deleted.
void MarkKeyDbfRecordDeleted(const QString &Path, int Record)
{
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The first 12 bytes are enough: the header length is at byte 8 and the record length at byte
    // 10, low byte first.
    const QByteArray head = file.read(12);
    const int headerLength = int(quint8(head.at(8))) | int(quint8(head.at(9))) << 8;
    const int recordLength = int(quint8(head.at(10))) | int(quint8(head.at(11))) << 8;
    // The seek lands on the record's first byte, the deletion flag, where DBF uses a star for
    // deleted. The record's data stays in place, so it still counts when records are numbered.
    ASSERT_TRUE(file.seek(headerLength + qint64(Record) * recordLength));
    ASSERT_EQ(file.write("*", 1), 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Legacy symbol-key tables

TEST_F(ProjectDefImportTest, KeyTableRecordsBecomeTableDefinitions)
{
    AddSymbolLibrary(QStringLiteral("Standard"), QStringLiteral("STDLIB"), {5}, {0}, {9});
    const QString roads = Dir.filePath(QStringLiteral("roads.xml"));
    AddSymbolLibrary(QStringLiteral("Roads"), roads, {}, {38}, {});
    const QString folder = Dir.filePath(QStringLiteral("keys"));
    QDir().mkpath(folder);
    // Six records give four rows: the one of type T and the one with no type are left out.
    // Lower-case types and padded names are there to show that the type is put in upper case and
    // the name trimmed.
    WriteTestDbf(folder + QStringLiteral("/znacky.dbf"), KeyFields,
                  {{"12", "b", "  Well  ", "4", "5", "Water"},
                   {"3", "L", "Path", "1", "15", ""},
                   {"4", "l", "Road", "2", "38", ""},
                   {"7", "P", "Field", "9", "77", ""},
                   {"8", "T", "Label", "0", "1", ""},
                   {"9", "", "Nothing", "0", "1", ""}});
    // A decoy in the same folder without any key field; choosing it must still lead to znacky.dbf
    // beside it.
    WriteTestDbf(folder + QStringLiteral("/other.dbf"), {{"X", OFTString}}, {{"x"}});
    TZnackyDBFF &editor = OpenEditor();

    // The script has to exist before the dialog opens, as ImportZDBFByDialog does not return until
    // the dialog is closed. Its lambda runs inside that call, and an ASSERT in it ends the lambda
    // alone, not the test.
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(itemCount(form, "cbLibs"), 2);
        EXPECT_EQ(currentIndex(form, "cbLibs"), 0);
        EXPECT_FALSE(isEnabled(form, "btPrev"));
        selectItem(form, "cbLibs", 1);
        setText(form, "eZDBFFile", folder + QStringLiteral("/other.dbf"));
        click(form, "btNext");
        TImportZDBFF &wizard = Wizard(form);
        ASSERT_EQ(wizard.pg->currentIndex(), 1) << "the folder's znacky is read, not the chosen file";
        EXPECT_TRUE(isEnabled(form, "btPrev"));
        EXPECT_EQ(text(form, "btNext"), ProjectDefText("btFinish"));
        ASSERT_EQ(wizard.Rows.size(), 4u);
        const TTableDef_ &well = *wizard.Rows[0].Table;
        // The name is the type letter in upper case and the code padded to four digits: "b" and 12
        // give B0012.
        EXPECT_EQ(well.GetName(), QStringLiteral("B0012"));
        EXPECT_EQ(well.Description, QStringLiteral("Well"));
        EXPECT_EQ(TColor(well.Color), 0x0000BFu);
        // Symbol 5 comes from the first library although Roads was chosen, since numbers up to 37
        // belong to the standard one.
        EXPECT_EQ(well.Symbol, 5);
        EXPECT_EQ(well.SymbolLibrary, QStringLiteral("STDLIB"));
        EXPECT_TRUE(well.ImportSelected);
        EXPECT_EQ(well.Category, QStringLiteral("Water"));
        EXPECT_EQ(wizard.Rows[1].Table->Symbol, 0) << "line symbols 8 to 19 become 0";
        EXPECT_TRUE(wizard.Rows[1].Table->ImportSelected);
        EXPECT_EQ(wizard.Rows[2].Table->Symbol, 38);
        EXPECT_EQ(wizard.Rows[2].Table->SymbolLibrary, roads) << "beyond 37: the chosen library";
        EXPECT_TRUE(wizard.Rows[2].Table->ImportSelected);
        // Symbol 77 is beyond 37, so it is looked up in Roads, which has no areas. The row is kept
        // and shown but starts unchecked, and Finish then leaves P0007 out.
        EXPECT_EQ(wizard.Rows[3].Table->SymbolIndex, -1) << "a symbol the library lacks";
        EXPECT_FALSE(wizard.Rows[3].Table->ImportSelected);
        // The rows paint (the red row with its number included).
        wizard.lbTabs->grab();
        // Back and forth.
        click(form, "btPrev");
        // Going back restores the caption of the Next button, which reads Finish on the second
        // page.
        EXPECT_EQ(wizard.pg->currentIndex(), 0);
        EXPECT_EQ(text(form, "btNext"), ProjectDefText("btNext"));
        click(form, "btNext");
        ASSERT_EQ(wizard.Rows.size(), 4u) << "read again, not added twice";
        click(form, "btNext"); // Finish
    });
    ASSERT_TRUE(ImportZDBFByDialog(&editor, &App, editor.RootNode));
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_EQ(App.Cursors, 0);
    TTableDef_ *well = RootTable(QStringLiteral("B0012"));
    ASSERT_TRUE(well);
    // Tables from a key table are set to take colour and symbol from their definition; tables made
    // from text styles keep 0 here.
    EXPECT_EQ(well->ViewColorByDef, 1);
    EXPECT_EQ(well->ViewSymbolByDef, 1);
    EXPECT_TRUE(RootTable(QStringLiteral("L0003")));
    EXPECT_TRUE(RootTable(QStringLiteral("L0004")));
    EXPECT_FALSE(RootTable(QStringLiteral("P0007"))) << "unchecked";
}

// Runs the same import three times with a different answer to the question about a table that
// exists. Cancel returns to the wizard, No imports the rest and keeps the old table, Yes replaces
// it.
TEST_F(ProjectDefImportTest, ExistingTablesStartUncheckedAndAreAskedFor)
{
    AddSymbolLibrary(QStringLiteral("Standard"), QStringLiteral("STDLIB"), {5, 6}, {}, {});
    // Code 12 with these arguments makes the table named B0012, the name the first record of the
    // key table will get.
    App.Definition.AddFreeTable(1, false, OleVariant::FromI4(12))->Description = QStringLiteral("Old");
    WriteTestDbf(Dir.filePath(QStringLiteral("ZNACKY.dbf")), KeyFields,
                  {{"12", "B", "New", "4", "5", ""}, {"13", "B", "Other", "4", "6", ""}});
    const QString file = Dir.filePath(QStringLiteral("ZNACKY.dbf"));
    for (int answer : {mrCancel, mrNo, mrYes}) {
        TZnackyDBFF &editor = OpenEditor();
        ModalScript script([&](QDialog &form) {
            setText(form, "eZDBFFile", file);
            click(form, "btNext");
            TImportZDBFF &wizard = Wizard(form);
            ASSERT_EQ(wizard.Rows.size(), 2u);
            EXPECT_FALSE(wizard.Rows[0].Table->ImportSelected) << "B0012 exists";
            // B0012 started unchecked because it exists; selecting all checks it again, so Finish
            // meets a chosen table whose name is taken.
            findControl<QAction>(form, "acSelAll")->trigger();
            click(form, "btNext");
            // Cancelling the question leaves the wizard open on its second page, so the script
            // must close it itself or the import call would not return.
            if (answer == mrCancel) {
                EXPECT_TRUE(form.isVisible());
                EXPECT_EQ(wizard.pg->currentIndex(), 1);
                click(form, "btCancel");
            }
        });
        // Queued before the import starts, since the message comes up while that call is running.
        script.answer(answer);
        // No counts as success too: it refuses the replacement of B0012, but B0013 is still
        // imported.
        EXPECT_EQ(ImportZDBFByDialog(&editor, &App, editor.RootNode), answer != mrCancel);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text,
                  FormatMessage(ProjectDefText("msImportZDBFTableExists"), {QStringLiteral("B0012\r\n")}));
        EXPECT_EQ(script.messages().at(0).Title, ProjectDefText("txWarning"));
        EXPECT_EQ(script.messages().at(0).Buttons, int(mbYesNoCancel));
        TTableDef_ *b12 = RootTable(QStringLiteral("B0012"));
        ASSERT_TRUE(b12);
        EXPECT_EQ(b12->Description, answer == mrYes ? QStringLiteral("New") : QStringLiteral("Old")) << answer;
        // Two nodes after Yes, not three, show that the old B0012 was replaced. After No the two
        // are the old B0012 and the new B0013.
        EXPECT_EQ(RootChildren().count(), answer == mrCancel ? 1 : 2) << answer;
    }
}

// Feeds one open wizard seven inputs that fail at different stages, from a blank path to a
// readable table without usable records. A failure must leave the wizard on its first page,
// without rows and ready for the next try.
TEST_F(ProjectDefImportTest, KeyTablesThatGiveNoRowSayWhy)
{
    const QString folder = Dir.path();
    const QString empty = Dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    WriteTestDbf(empty + QStringLiteral("/other.dbf"), {{"X", OFTString}}, {{"x"}});
    // A key table under another accepted name, with the first four fields only. The reader
    // recognises it and then reports DISP_ZNAC as missing.
    const QString noSymbol = Dir.filePath(QStringLiteral("nosymbol"));
    QDir().mkpath(noSymbol);
    WriteTestDbf(noSymbol + QStringLiteral("/groups.dbf"), KeyFields.mid(0, 4), {{"1", "B", "A", "1"}});
    // Another accepted table name with another set of field names. Its name field is numeric, so
    // it does not count as a name field, and the message calls it NAZEV, not NAME.
    const QString numericName = Dir.filePath(QStringLiteral("numericname"));
    QDir().mkpath(numericName);
    WriteTestDbf(numericName + QStringLiteral("/zeichen.dbf"),
                  {{"CODE", OFTInteger}, {"TYPE", OFTString}, {"NAME", OFTInteger}, {"COLOR", OFTInteger},
                   {"SYMBOL", OFTInteger}},
                  {{"1", "B", "5", "1", "1"}});
    // The code is left empty, which must be reported as an error in KOD_OBJEKT rather than read as
    // code 0.
    const QString nullCode = Dir.filePath(QStringLiteral("nullcode"));
    QDir().mkpath(nullCode);
    WriteTestDbf(nullCode + QStringLiteral("/znacky.dbf"), KeyFields, {{"", "B", "A", "1", "1", ""}});
    // The record is sound, but type T gives no row, so reading succeeds and the result is still
    // empty. This case has its own message, which names the table.
    const QString textsOnly = Dir.filePath(QStringLiteral("texts"));
    QDir().mkpath(textsOnly);
    WriteTestDbf(textsOnly + QStringLiteral("/znacky.dbf"), KeyFields, {{"1", "T", "A", "1", "1", ""}});
    TZnackyDBFF &editor = OpenEditor();

    const QString missing = folder + QStringLiteral("/missing.dbf");
    ModalScript script([&](QDialog &form) {
        TImportZDBFF &wizard = Wizard(form);
        // The order must match the message indexes checked after the dialog, as each file adds one
        // message.
        const QStringList files{QStringLiteral("  "), missing, empty + QStringLiteral("/other.dbf"),
                                noSymbol + QStringLiteral("/groups.dbf"), numericName + QStringLiteral("/zeichen.dbf"),
                                nullCode + QStringLiteral("/znacky.dbf"), textsOnly + QStringLiteral("/znacky.dbf")};
        for (const QString &file : files) {
            setText(form, "eZDBFFile", file);
            click(form, "btNext");
            EXPECT_EQ(wizard.pg->currentIndex(), 0) << file.toStdString();
            EXPECT_TRUE(wizard.Rows.empty());
        }
        click(form, "btCancel");
    });
    EXPECT_FALSE(ImportZDBFByDialog(&editor, &App, editor.RootNode));
    ASSERT_EQ(script.messages().size(), 7);
    EXPECT_EQ(script.messages().at(0).Text, ProjectDefText("msImportZDBFNotTable"));
    EXPECT_EQ(script.messages().at(1).Text, FormatMessage(ProjectDefText("msImportZDBFTableNotFound"), {missing}));
    EXPECT_EQ(script.messages().at(2).Text,
              FormatMessage(ProjectDefText("msImportZDBFNoKeyTable"), {QDir::toNativeSeparators(empty)}));
    EXPECT_TRUE(script.messages().at(3).Text.contains(QLatin1String("DISP_ZNAC"))) << script.messages().at(3).Text.toStdString();
    EXPECT_TRUE(script.messages().at(4).Text.contains(QLatin1String("NAZEV"))) << "a numeric name field is none";
    EXPECT_TRUE(script.messages().at(5).Text.contains(QLatin1String("KOD_OBJEKT"))) << script.messages().at(5).Text.toStdString();
    EXPECT_EQ(script.messages().at(6).Text, FormatMessage(ProjectDefText("msImportZDBFNoRows"), {QStringLiteral("znacky")}));
    for (const TMessageCall &m : script.messages())
        EXPECT_EQ(m.Icon, 16);
    EXPECT_EQ(RootChildren().size(), 0);
}

// Writes one broken number per file, tries the files in a single wizard and compares the messages
// by position. Reading stops at the first bad value and discards the good record read before it.
TEST_F(ProjectDefImportTest, KeyNumbersThatAreNoWholeNumbersAreRefusedNamingTheRecordAndTheValue)
{
    // The table (numeric or text code field), the record (from 0) and field given the stored text, and the record
    // number, value and field the message names. The record marked deleted first holds a bad code that no one reads.
    struct TCase {
        // Record counts from 0 and includes the deleted record, while the message counts from 1:
        // record 2 is reported as "3".
        OGRFieldType CodeType;
        int Record;
        QByteArray Field, Stored;
        QString Number, Value;
    };
    // Refused are trailing letters, a sign without digits, a fraction other than zero, exponents,
    // inner blanks and hexadecimal. "1e3" is refused although its value is whole, so the text is
    // judged as written. The last two cases hold the code in a text field, which follows the same
    // rule.
    const QList<TCase> cases = {
        {OFTInteger, 2, "KOD_OBJEKT", "12a", "3", "12a"},
        {OFTInteger, 1, "KOD_OBJEKT", "-", "2", "-"},
        {OFTInteger, 1, "DISP_BARVA", "4.5", "2", "4.5"},
        {OFTInteger, 2, "DISP_ZNAC", "1e3", "3", "1e3"},
        {OFTInteger, 1, "DISP_ZNAC", "7 7", "2", "7 7"},
        {OFTString, 2, "KOD_OBJEKT", "12a", "3", "12a"},
        {OFTString, 1, "KOD_OBJEKT", "0x1F", "2", "0x1F"},
    };
    AddSymbolLibrary(QStringLiteral("Standard"), QStringLiteral("STDLIB"), {5}, {}, {});
    QStringList files;
    // The key table is found by its name within a folder, so each case needs a folder of its own.
    for (int i = 0; i < cases.size(); ++i) {
        const TCase &c = cases[i];
        const QString folder = Dir.filePath(QStringLiteral("bad%1").arg(i));
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/znacky.dbf");
        // A copy, because the shared list is const and just the type of the code field changes.
        auto fields = KeyFields;
        fields[0].second = c.CodeType;
        WriteTestDbf(file, fields,
                     {{"1", "B", "Deleted", "4", "5", ""}, {"2", "B", "Well", "4", "5", ""},
                      {"3", "B", "Spring", "4", "5", ""}});
        MarkKeyDbfRecordDeleted(file, 0);
        // Were the deleted record read, the message would name record 1 and 9z in place of the
        // values the case expects.
        PatchKeyDbfField(file, 0, "KOD_OBJEKT", "9z");
        PatchKeyDbfField(file, c.Record, c.Field, c.Stored);
        files << file;
    }
    TZnackyDBFF &editor = OpenEditor();
    ModalScript script([&](QDialog &form) {
        TImportZDBFF &wizard = Wizard(form);
        for (const QString &file : files) {
            setText(form, "eZDBFFile", file);
            click(form, "btNext");
            EXPECT_EQ(wizard.pg->currentIndex(), 0) << file.toStdString();
            EXPECT_TRUE(wizard.Rows.empty()) << file.toStdString();
            // The visible list has to be empty as well, not just the rows behind it.
            EXPECT_EQ(wizard.lbTabs->count(), 0);
        }
        click(form, "btCancel");
    });
    EXPECT_FALSE(ImportZDBFByDialog(&editor, &App, editor.RootNode));
    ASSERT_EQ(script.messages().size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const TCase &c = cases[i];
        // Two messages are nested: the inner one names record, value and field, and the outer one
        // puts it behind the table's name.
        const QString detail = FormatMessage(ProjectDefText("msImportZDBFNotInteger"),
                                             {c.Number, c.Value, QString::fromLatin1(c.Field)});
        EXPECT_EQ(script.messages().at(i).Text,
                  FormatMessage(ProjectDefText("msImportZDBFReadError"), {QStringLiteral("znacky"), detail}))
            << i;
        EXPECT_EQ(script.messages().at(i).Icon, 16);
    }
    EXPECT_EQ(RootChildren().size(), 0);
    EXPECT_EQ(App.Cursors, 0);
}

// The counterpart of the refusals above: unusual spellings of whole numbers are accepted as long
// as their value is whole. The same file is then given a colour without a value, which must fail.
TEST_F(ProjectDefImportTest, KeyNumbersAreReadAsStoredPastDeletedRecords)
{
    // A deleted record with a bad code is passed over; a code written with zero decimals and blank or star-filled
    // numbers are read as such (no value names the record).
    AddSymbolLibrary(QStringLiteral("Standard"), QStringLiteral("STDLIB"), {5, 6}, {}, {});
    const QString file = Dir.filePath(QStringLiteral("znacky.dbf"));
    WriteTestDbf(file, KeyFields,
                 {{"1", "B", "Old", "4", "5", ""},
                  {"2", "B", "Well", "4", "5", ""},
                  {"3", "B", "Spring", "4", "6", ""}});
    MarkKeyDbfRecordDeleted(file, 0);
    PatchKeyDbfField(file, 0, "KOD_OBJEKT", "12a");
    // A plus sign and zero decimals are accepted: "+21.00" is 21 and gives B0021, whereas "4.5" is
    // refused in the test above.
    PatchKeyDbfField(file, 1, "KOD_OBJEKT", "+21.00");
    // Leading zeros and a minus sign are accepted, and the negative number reaches the table
    // unchanged as -6.
    PatchKeyDbfField(file, 2, "DISP_ZNAC", "-0006");
    TZnackyDBFF &editor = OpenEditor();
    ModalScript script([&](QDialog &form) {
        setText(form, "eZDBFFile", file);
        click(form, "btNext");
        TImportZDBFF &wizard = Wizard(form);
        // Two rows from three records: the deleted one gives neither a row nor a message.
        ASSERT_EQ(wizard.Rows.size(), 2u);
        EXPECT_EQ(wizard.Rows[0].Table->GetName(), QStringLiteral("B0021"));
        EXPECT_EQ(wizard.Rows[0].Table->Description, QStringLiteral("Well"));
        EXPECT_EQ(wizard.Rows[1].Table->GetName(), QStringLiteral("B0003"));
        EXPECT_EQ(wizard.Rows[1].Table->Symbol, -6);
        click(form, "btCancel");
    });
    EXPECT_FALSE(ImportZDBFByDialog(&editor, &App, editor.RootNode));
    EXPECT_TRUE(script.messages().isEmpty());

    // A field with no value (blanks, or the stars of a numeric field) names its record.
    for (const QByteArray &stored : {QByteArray("      "), QByteArray("******")}) {
        // The patches made earlier stay in the file, so record 1 still reads as 21. The rows are
        // nevertheless empty afterwards, because one record without a value rejects the whole
        // table.
        PatchKeyDbfField(file, 2, "DISP_BARVA", stored);
        TZnackyDBFF &again = OpenEditor();
        ModalScript none([&](QDialog &form) {
            setText(form, "eZDBFFile", file);
            click(form, "btNext");
            EXPECT_TRUE(Wizard(form).Rows.empty());
            click(form, "btCancel");
        });
        EXPECT_FALSE(ImportZDBFByDialog(&again, &App, again.RootNode));
        ASSERT_EQ(none.messages().size(), 1);
        const QString detail =
            FormatMessage(ProjectDefText("msImportZDBFNoValue"), {QStringLiteral("3"), QStringLiteral("DISP_BARVA")});
        EXPECT_EQ(none.messages().at(0).Text,
                  FormatMessage(ProjectDefText("msImportZDBFReadError"), {QStringLiteral("znacky"), detail}))
            << stored.constData();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Text-style libraries

TEST_F(ProjectDefImportTest, StyleLibraryPickerNeedsALibrary)
{
    // With no library open there is nothing to select, so OK and the preview stay disabled and
    // Cancel is the way out, which returns -1.
    ModalScript none([](QDialog &form) {
        EXPECT_EQ(itemCount(form, "lvLibs"), 0);
        EXPECT_FALSE(isEnabled(form, "btOK"));
        EXPECT_FALSE(findControl<QAction>(form, "acPreview")->isEnabled());
        click(form, "btCancel");
    });
    EXPECT_EQ(SelectStyleLibByDialog(nullptr, &App), -1);

    AddStyleLibrary(QStringLiteral("Labels"), {QStringLiteral("Small")});
    AddStyleLibrary(QStringLiteral("Titles"), {QStringLiteral("Big")});
    ModalScript pick([](QDialog &form) {
        auto &picker = dynamic_cast<TGetStyleLibF &>(form);
        // Calls the handler directly, so its own check for a missing selection is reached whatever
        // state the button is in. It must show a message and leave the dialog open.
        picker.btOKClick(); // nothing selected
        EXPECT_TRUE(form.isVisible());
        selectItem(form, "lvLibs", 1);
        EXPECT_TRUE(isEnabled(form, "btOK"));
        EXPECT_TRUE(findControl<QAction>(form, "acPreview")->isEnabled());
        EXPECT_EQ(picker.lvLibs->topLevelItem(1)->text(1), QStringLiteral("Titles styles"));
        click(form, "btOK");
    });
    // The result is the index of the library in App.Styles, here 1 for Titles, the second one
    // added.
    EXPECT_EQ(SelectStyleLibByDialog(nullptr, &App), 1);
    ASSERT_EQ(pick.messages().size(), 1);
    EXPECT_EQ(pick.messages().at(0).Text, ProjectDefText("msGetStyleLibNotResult"));
}

// Imports a library of two styles into a definition that already has the first as a text table,
// once answering No and once Yes. On the way it renames a style and runs the check commands.
TEST_F(ProjectDefImportTest, StyleLibraryStylesBecomeTextTables)
{
    const int index = AddStyleLibrary(QStringLiteral("Labels"), {QStringLiteral("Small"), QStringLiteral("Big")});
    // With true as the second argument, code 1 gives a text table named T0001, which is the name
    // the first style gets.
    App.Definition.AddFreeTable(1, true, OleVariant::FromI4(1))->Description = QStringLiteral("Old");
    const QString file = App.Styles.GetItem(index)->FileName;
    for (int answer : {mrNo, mrYes}) {
        TZnackyDBFF &editor = OpenEditor();
        ModalScript script;
        // Two form scripts are queued: the first drives the style reader, the second the
        // description dialog that the first one opens.
        script.form([&](QDialog &form) {
            auto &reader = dynamic_cast<TReadStyleLibF &>(form);
            ASSERT_EQ(reader.Tables.size(), 2u);
            const TTableDef_ &small = *reader.Tables[0];
            EXPECT_TRUE(small.Text);
            EXPECT_EQ(small.Geometry, 1);
            EXPECT_EQ(small.Description, QStringLiteral("Small"));
            EXPECT_EQ(small.SymbolLibrary, file);
            // Styles are numbered from 1 in library order, so Small is 1 and becomes T0001, and
            // Big is 2 and becomes T0002.
            EXPECT_EQ(small.Symbol, 1);
            EXPECT_FALSE(small.ImportSelected) << "its text table exists";
            EXPECT_TRUE(reader.Tables[1]->ImportSelected);
            EXPECT_EQ(reader.lbStyles->count(), 2);
            // Painting into a pixmap runs the list's drawing code without needing a visible
            // result.
            reader.lbStyles->grab();
            reader.lbStyles->setCurrentRow(1);
            // The trigger returns after the nested dialog has been closed by the second script, so
            // the new text can be checked on the next line.
            findControl<QAction>(form, "acDescr")->trigger(); // the description dialog below
            EXPECT_EQ(reader.lbStyles->item(1)->text(), QStringLiteral("Large"));
            EXPECT_EQ(reader.Tables[1]->Description, QStringLiteral("Large"));
            // The checks go from off and on to on and off. Checking all afterwards selects T0001
            // too, which brings up the question about the existing table.
            findControl<QAction>(form, "acInvert")->trigger();
            EXPECT_TRUE(reader.Tables[0]->ImportSelected);
            EXPECT_FALSE(reader.Tables[1]->ImportSelected);
            findControl<QAction>(form, "acAllY")->trigger();
            click(form, "btOK");
        });
        script.form([](QDialog &form) {
            setText(form, "eText", QStringLiteral("Large"));
            click(form, "btOK");
        });
        script.answer(answer);
        ASSERT_TRUE(ReadStyleLibByDialog(&editor, &App, index, editor.RootNode));
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text,
                  FormatMessage(ProjectDefText("msImportZDBFTableExists"), {QStringLiteral("T0001\r\n")}));
        ASSERT_TRUE(RootTable(QStringLiteral("T0001")));
        EXPECT_EQ(RootTable(QStringLiteral("T0001"))->Description,
                  answer == mrYes ? QStringLiteral("Small") : QStringLiteral("Old"));
        ASSERT_TRUE(RootTable(QStringLiteral("T0002")));
        EXPECT_EQ(RootTable(QStringLiteral("T0002"))->Description, QStringLiteral("Large"));
        EXPECT_EQ(RootTable(QStringLiteral("T0002"))->ViewColorByDef, 0) << "text tables keep their view modes";
    }
    // Cancel adds nothing.
    TZnackyDBFF &editor = OpenEditor();
    ModalScript cancel([](QDialog &form) { click(form, "btCancel"); });
    EXPECT_FALSE(ReadStyleLibByDialog(&editor, &App, index, editor.RootNode));
    // One table is left, the old T0001. The imports of the two rounds went into editors since
    // replaced, and Cancel added nothing to this one.
    EXPECT_EQ(RootChildren().size(), 1);
}

// The style and file are both input and result: they set the starting selection and are
// overwritten on OK. After Cancel they keep what the caller passed.
TEST_F(ProjectDefImportTest, StylePickerStartsOnTheGivenStyleOrTheFirst)
{
    AddStyleLibrary(QStringLiteral("Labels"), {QStringLiteral("Small"), QStringLiteral("Big")});
    const int titles = AddStyleLibrary(QStringLiteral("Titles"), {QStringLiteral("Head"), QStringLiteral("Sub"), QStringLiteral("Foot")});
    const QString titlesFile = App.Styles.GetItem(titles)->FileName;

    qint32 style = 3;
    QString file = titlesFile;
    ModalScript onStyle([](QDialog &form) {
        EXPECT_EQ(currentIndex(form, "cbLibs"), 1);
        // Style numbers start at 1 and list rows at 0, so style 3 is row 2; picking row 1 below
        // returns style 2.
        EXPECT_EQ(currentIndex(form, "lbLib"), 2);
        dynamic_cast<TGetStyleF &>(form).lbLib->grab();
        selectItem(form, "lbLib", 1);
        click(form, "btOK");
    });
    ASSERT_TRUE(SelectStyleByDialog(nullptr, &App, style, file));
    EXPECT_EQ(style, 2);
    EXPECT_EQ(file, titlesFile);

    // A library that is not open shows the first; a style it lacks selects the first style. Another library
    // picked and OK without a style: the message.
    style = 9;
    file = QStringLiteral("/nowhere/x.tts");
    ModalScript fallback([](QDialog &form) {
        EXPECT_EQ(currentIndex(form, "cbLibs"), 0);
        EXPECT_EQ(currentIndex(form, "lbLib"), 0);
        auto &picker = dynamic_cast<TGetStyleF &>(form);
        picker.cbLibs->setCurrentIndex(1);
        // Calling the handler by hand makes the refill independent of which signal the combo box
        // sends for a change made in code.
        picker.cbLibsChange();
        EXPECT_EQ(itemCount(form, "lbLib"), 3);
        // The refilled list has three styles but none selected, so OK shows the message and the
        // dialog stays open until the script cancels it.
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible());
        click(form, "btCancel");
    });
    EXPECT_FALSE(SelectStyleByDialog(nullptr, &App, style, file));
    ASSERT_EQ(fallback.messages().size(), 1);
    EXPECT_EQ(fallback.messages().at(0).Text, ProjectDefText("msGetStyleNoSelStyle"));
    EXPECT_EQ(style, 9);
    EXPECT_EQ(file, QStringLiteral("/nowhere/x.tts"));
}
