// The table, range and standard symbol transfer editors and the standard style transfer editor, driven through
// their controls over real transfers of the transfer server and libraries made by the tests.
#include "TransferTestSupport.h"

#include "foundation/GridsEx.h"
#include "foundation/uConvertTools.h"
#include "outside/uMRLanguageManager.h"
#include "outside/uXMLMirelIntf.h"
#include "outsidedraw/uOutsideDraw.h"
#include "platform/uProgramInfo.h"
#include "support/EnglishTexts.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "symbolmodel/uSymObjects8.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "transfers/fEditRanSymTrf.h"
#include "transfers/fEditTabSymTrf.h"
#include "transfers/fNewStdStyleTrf.h"
#include "transfers/fNewStdSymTrf.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolTransfers.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Stands in for the host application when an editor runs: it hands out lists owned by this object,
// counts the cursor calls and collects messages. The two transfer lists differ in their second
// constructor argument, 0 for symbol transfers and 1 for style transfers.
class TEditorsApp : public ITransfersApplication {
public:
    ComPtr<IMRLanguageManager> LM;
    TSymbolLibsList Libs;
    TStyleLibsList Styles;
    TSymbolTransfersList Transfers{nullptr, 0};
    TSymbolTransfersList StyleTransferList{nullptr, 1};
    // Counted apart, so a test can check that an editor undoes its own cursor change even when it
    // is cancelled.
    int Pushed = 0, Popped = 0;
    QStringList Messages;

    ComPtr<IMRLanguageManager> LanguageManager() override { return LM; }
    TSymbolLibsList *SymbolLibs() override { return &Libs; }
    TStyleLibsList *StyleLibs() override { return &Styles; }
    TSymbolTransfersList *SymbolTransfers() override { return &Transfers; }
    TSymbolTransfersList *StyleTransfers() override { return &StyleTransferList; }
    void PushCursor(qint32) override { ++Pushed; }
    void PopCursor() override { ++Popped; }
    void AddMessage(quint32, qint32, const QString &Text, const QString &) override { Messages << Text; }
};

// Turns a transfer into XML text that serves as a snapshot. Tests take it before a dialog and
// again after it; equal texts mean that nothing saveToXML writes has changed.
QString Saved(const ComPtr<ISymbolTransfer> &Transfer)
{
    QDomDocument doc;
    QDomElement e;
    EXPECT_EQ(Transfer.query<IXMLMirel>()->saveToXML(doc, e, 0, nullptr), S_OK);
    // toString prints only nodes attached to the document. Without this step every snapshot would
    // lack the transfer's element, and before and after comparisons would pass for the wrong
    // reason.
    doc.appendChild(e);
    return doc.toString();
}

// Copies the rows of one kind out of the transfer in their stored order, so tests can check order
// as well as content. Kind is 1 for points, 2 for lines and 3 for areas. A kind without rows gives
// an empty vector.
std::vector<TTransferItem> Items(const ComPtr<ISymbolTransfer> &Transfer, qint32 Kind)
{
    ComPtr<ITransferItems> items;
    EXPECT_EQ(Transfer->items(Kind, items), S_OK);
    std::vector<TTransferItem> result(size_t(items->count()));
    for (int i = 0; i < items->count(); ++i)
        items->item(i, result[size_t(i)]);
    return result;
}

// Finds a command by its object name. A wrong name throws with that name in the text, so the test
// fails there instead of going on with a null pointer.
QAction *Action(QDialog &Form, const char *Name)
{
    auto *a = Form.findChild<QAction *>(QLatin1String(Name));
    if (!a)
        throw std::runtime_error(std::string("no action ") + Name);
    return a;
}

// QAction::trigger does nothing on a disabled action, hence the enabling first. The action is not
// disabled again here, so a test that wants to know the form's own enabled state must read
// isEnabled before calling this, as the test with the closed library does.
void TriggerEvenIfDisabled(QDialog &Form, const char *Name)
{
    QAction *a = Action(Form, Name);
    a->setEnabled(true); // a disabled command is still reached by its own handler's guards
    a->trigger();
}

// The grids end in the letter of their kind: sgP holds points and sgL lines. The default suits
// tests that open the editor on kind 1.
TStringGridEx *Grid(QDialog &Form, const char *Name = "sgP") { return findControl<TStringGridEx>(Form, QLatin1String(Name)); }

// Edits one cell as a user would: focus, edit command, text, closing key. Row 0 holds the
// headings, so data starts at row 1. A refused value leaves eEdit open, and the caller must then
// press Escape before going on to another cell.
void EditInPlace(QDialog &Form, int Col, int Row, const QString &Text, int Key = Qt::Key_Return, const char *G = "sgP")
{
    Grid(Form, G)->FocusCell(Col, Row);
    TriggerEvenIfDisabled(Form, "acEdit");
    setText(Form, QStringLiteral("eEdit"), Text);
    pressKey(Form, QStringLiteral("eEdit"), Key);
}

// Googletest builds a new fixture for each test, so App starts empty and the first library or
// transfer added has index 0. Many tests write that index out as a plain number.
class TransferEditors : public testing::Test {
protected:
    TEditorsApp App;

    void SetUp() override
    {
        RegisterOutsideDrawServers();
        // Captions and messages are compared with EnglishText and EnglishMessage, so the
        // application has to hand out the English language manager.
        App.LM = EnglishTexts();
    }

    // Builds a library in memory whose symbols carry exactly the numbers given, named by kind and
    // number, such as P2 or A5. An empty list leaves that kind without symbols. The result is the
    // index in App.Libs, which Lib takes and which the library combos of the dialogs follow.
    int AddLibrary(const QString &Name, const QList<qint32> &Points, const QList<qint32> &Lines,
                   const QList<qint32> &Areas)
    {
        auto model = std::make_shared<TSymbolLibrary_>();
        qint32 index = -1;
        for (qint32 n : Points)
            model->Points->AddNewSymbol(QStringLiteral("P%1").arg(n), n, index);
        for (qint32 n : Lines)
            model->Lines->AddNewSymbol(QStringLiteral("L%1").arg(n), n, index);
        for (qint32 n : Areas)
            model->Areas->AddNewSymbol(QStringLiteral("A%1").arg(n), n, index);
        return App.Libs.AddSymbolLibrary(Name, QString(), QDir(TestTempFolder()).filePath(Name + ".xml"), model);
    }

    // Wraps an open library as the variant that addRow, addRange and setDefaultSymbol take. Tests
    // for a library that is not open pass a path string in its place.
    OleVariant Lib(int Index) { return LibraryVariant(GetSymLibLibrary(App.Libs.GetItem(Index)).get()); }

    // The parameter Styles holds the style names and hides nothing of App.Styles, the list that
    // receives the library. Styles count from 1 in the order given, so three names give the
    // numbers 1 to 3.
    int AddStyleLibrary(const QString &Name, const QStringList &Styles)
    {
        return AddStyleLibraryEntry(App.Styles, TestTempFolder(), Name, Styles);
    }

    // A table or range transfer by variant of the value type in the list; its index.
    int AddVariantTransfer(bool Range, qint32 ValueType)
    {
        ComPtr<ISymbolTransferByVariant> t;
        if (Range)
            t = ComPtr<ISymbolTransferByVariant>(CoRangeSymbolTransferByVariant::Create());
        else
            t = ComPtr<ISymbolTransferByVariant>(CoTableSymbolTransferByVariant::Create());
        // All three kinds get the same value type, so a test may add rows to any of them and
        // switch kinds in the editor.
        for (qint32 kind = 1; kind <= 3; ++kind)
            EXPECT_EQ(t->setValueType(kind, ValueType), S_OK);
        // The name comes from the count before the transfer is added: T0, then T1, so names stay
        // distinct within a test.
        const int index = App.Transfers.AddTransfer(QStringLiteral("T%1").arg(App.Transfers.Count()), QString(), false,
                                                    ComPtr<ISymbolTransfer>(t));
        TSymbolTransfersItem *item = App.Transfers.GetItem(index);
        // AddTransfer is not told the sort of transfer or its value type, so both are set on the
        // list item by hand. They must agree with the object created above.
        item->SetFlags(TRF_BYVARIANT | (Range ? TRF_RANGE : TRF_TABLE));
        item->ValueType = ValueType;
        return index;
    }
    ComPtr<ISymbolTransfer> TransferOf(int Index) { return App.Transfers.GetItem(Index)->Transfer; }
    // Meant for an index from AddVariantTransfer(false, ...); Range below is its counterpart for
    // true. Both ask the same stored object for another interface, so changes made through them
    // show in TransferOf.
    ComPtr<ITableSymbolTransferByVariant> Table(int Index) { return TransferOf(Index).query<ITableSymbolTransferByVariant>(); }
    ComPtr<IRangeSymbolTransferByVariant> Range(int Index) { return TransferOf(Index).query<IRangeSymbolTransferByVariant>(); }
};

// ---------------------------------------------------------------------------------------------------------------
// Table editor

TEST_F(TransferEditors, TableShowsItsKindsAndNewAndDeleteToggleTheGrid)
{
    // Each kind has symbols, but only lines will get a row. The points and areas panes therefore
    // open with their "none" texts, and the lines pane with its grid.
    AddLibrary("lib", {1, 2, 3}, {4}, {5, 6});
    const int index = AddVariantTransfer(false, varInteger);
    EXPECT_EQ(Table(index)->addRow(2, OleVariant(1234), 4, Lib(0)), S_OK);
    Table(index)->setDescription(2, OleVariant(1234), QStringLiteral("big"));
    const QString before = Saved(TransferOf(index));
    // The function given to the constructor drives the editor itself; those added with script.form
    // drive the dialogs opened from it, in the order they were added. All must be in place before
    // the editor is called, since that call returns only once the form is closed.
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), EnglishText("caETSTCaption"));
        EXPECT_EQ(text(form, "laP"), EnglishText("caETSTNoPoints"));
        EXPECT_EQ(text(form, "laA"), EnglishText("caETSTNoAreas"));
        // Row 1 is the first data row. Its columns are value, description, symbol number and
        // library name, matching the headings checked next.
        EXPECT_EQ(Grid(form, "sgL")->Rows(1), QStringList({FloatToNumberText(1234), "big", "4", "lib"}));
        EXPECT_EQ(Grid(form, "sgL")->Rows(0), QStringList({EnglishText("caCTWValue"), EnglishText("caCTWDescrCol"), EnglishText("caETSTSymbol"),
                                                            EnglishText("caETSTSymbolLib")}));
        EXPECT_EQ(Grid(form, "sgL")->ColWidths(2), 80);
        EXPECT_EQ(findControl<QWidget>(form, "pP")->size(), QSize(80, 25));
        EXPECT_EQ(Action(form, "acEditSymbol")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        EXPECT_EQ(Action(form, "acSortDown")->text(), EnglishText("miCTWSortUp"));
        EXPECT_TRUE(Action(form, "acShowL")->isChecked()); // kind 5 shows the lines
        TriggerEvenIfDisabled(form, "acShowP");
        EXPECT_TRUE(Action(form, "acShowP")->isChecked());
        EXPECT_TRUE(isVisible(form, "laP"));
        EXPECT_FALSE(isVisible(form, "sgP"));
        TriggerEvenIfDisabled(form, "acNew");
        EXPECT_TRUE(isVisible(form, "sgP"));
        EXPECT_FALSE(isVisible(form, "laP"));
        EXPECT_EQ(Grid(form)->RowCount(), 2);
        // The value 7 was typed in the dialog. Entry 1 of its symbol list is the second point of
        // the library, number 2, which is what the grid shows.
        EXPECT_EQ(Grid(form)->Rows(1), QStringList({"7", "", "2", "lib"}));
        // Delete works on the focused row. This is the only data row, so removing it brings the
        // empty text back in place of the grid.
        Grid(form)->FocusCell(0, 1);
        TriggerEvenIfDisabled(form, "acDelete");
        EXPECT_FALSE(isVisible(form, "sgP"));
        EXPECT_TRUE(isVisible(form, "laP"));
        // A changed column width sets the symbol column back to 80.
        Grid(form)->SetColWidths(2, 150);
        Grid(form)->ColWidthsChanged();
        TriggerEvenIfDisabled(form, "acShowA");
        EXPECT_TRUE(Action(form, "acShowA")->isChecked());
        click(form, "btCancel");
    });
    script.form([](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), EnglishText("caNSTICaption"));
        EXPECT_EQ(text(dialog, "eVal"), "0");
        setText(dialog, "eVal", "7");
        selectItem(dialog, "lbSym", 1);
        click(dialog, "btOK");
    });
    EXPECT_FALSE(EditTableSymbolTransferByDialog(nullptr, &App, index, 5));
    // Cancel after adding and deleting rows leaves the transfer as it was.
    EXPECT_EQ(Saved(TransferOf(index)), before);
    // One push and one pop for a cancelled editor: the cursor is restored on this way out too.
    EXPECT_EQ(App.Pushed, 1);
    EXPECT_EQ(App.Popped, 1);
}

TEST_F(TransferEditors, TableValuesAreCheckedAndSortingWritesTheShownOrder)
{
    AddLibrary("lib", {1, 2, 3}, {}, {});
    const int index = AddVariantTransfer(false, varOleStr);
    // The rows start as m, b and x in grid rows 1 to 3; the edits below refer to them by those
    // positions.
    for (const char *v : {"m", "b", "x"})
        EXPECT_EQ(Table(index)->addRow(1, OleVariant(QString::fromLatin1(v)), 1, Lib(0)), S_OK);
    ModalScript script([&](QDialog &form) {
        EditInPlace(form, 0, 1, "abc");
        EditInPlace(form, 0, 2, "abc"); // refused: the editor stays open
        EXPECT_TRUE(findControl<QLineEdit>(form, "eEdit")->isVisible());
        pressKey(form, "eEdit", Qt::Key_Escape);
        EXPECT_FALSE(findControl<QLineEdit>(form, "eEdit")->isVisible());
        EXPECT_EQ(Grid(form)->Cells(0, 2), "b");
        // Differs from row 1 only in case and is accepted, so the duplicate check is
        // case-sensitive.
        EditInPlace(form, 0, 2, "ABC");
        EditInPlace(form, 0, 1, "abc"); // its own value
        // Column 1 is the description. It marks the row of x, so the test can see where sorting
        // moves it.
        EditInPlace(form, 1, 3, "the x");
        // Both commands run, and the second decides the result. acSortUp puts x, the highest
        // value, in row 1, so it is the descending one; acSortDown likewise carries the text
        // miCTWSortUp.
        TriggerEvenIfDisabled(form, "acSortDown");
        TriggerEvenIfDisabled(form, "acSortUp");
        EXPECT_EQ(Grid(form)->Cells(1, 1), "the x");
        click(form, "btOK");
    });
    EXPECT_TRUE(EditTableSymbolTransferByDialog(nullptr, &App, index, 1));
    // Four values were typed, but only the second "abc" may raise a message. One more would mean
    // that ABC, or a row's own value, was taken for a duplicate.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msCTWDuplicateValues", {"abc"}));
    const std::vector<TTransferItem> items = Items(TransferOf(index), 1);
    ASSERT_EQ(items.size(), 3u);
    // OK writes the rows in the order shown in the grid, not in the order they were first added
    // (m, b, x).
    EXPECT_EQ(items[0].Value.AsString(), "x");
    EXPECT_EQ(items[0].Description, "the x");
    // Descending by the user locale's case-sensitive order.
    QStringList rest = {items[1].Value.AsString(), items[2].Value.AsString()};
    // How abc and ABC rank against each other depends on the user's locale, so only their presence
    // is checked.
    EXPECT_TRUE(rest.contains("abc"));
    EXPECT_TRUE(rest.contains("ABC"));
}

TEST_F(TransferEditors, TableCancelKeepsTheTransferAndBooleansAreNotTyped)
{
    AddLibrary("lib", {1, 2}, {}, {3, 4});
    const int index = AddVariantTransfer(false, varBoolean);
    EXPECT_EQ(Table(index)->addRow(1, OleVariant(false), 1, Lib(0)), S_OK);
    EXPECT_EQ(Table(index)->addRow(1, OleVariant(true), 2, Lib(0)), S_OK);
    // Area 3 is the stored default. The picker below chooses another one, so a change that leaked
    // through Cancel would show in the snapshot.
    EXPECT_EQ(TransferOf(index)->setDefaultSymbol(3, 3, Lib(0)), S_OK);
    const QString before = Saved(TransferOf(index));
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(Grid(form)->Cells(0, 1), EnglishText("txFalse"));
        Grid(form)->FocusCell(0, 1);
        TriggerEvenIfDisabled(form, "acEdit");
        EXPECT_FALSE(findControl<QLineEdit>(form, "eEdit")->isVisible());
        TriggerEvenIfDisabled(form, "acNew"); // nothing for booleans
        TriggerEvenIfDisabled(form, "acDelete");
        // The count includes the heading: 1 + 2 rows = 3 at the start. New adds nothing and delete
        // removes one, which leaves 2.
        EXPECT_EQ(Grid(form)->RowCount(), 2);
        TriggerEvenIfDisabled(form, "acShowA");
        TriggerEvenIfDisabled(form, "acSetImpSymbol");
        click(form, "btCancel");
    });
    script.form([](QDialog &picker) {
        // Entry 1 is area 4, the second of the library's areas, and so differs from the default 3
        // set above.
        selectItem(picker, "lbSymA", 1);
        click(picker, "btOK");
    });
    EXPECT_FALSE(EditTableSymbolTransferByDialog(nullptr, &App, index, 1));
    EXPECT_EQ(Saved(TransferOf(index)), before);
}

TEST_F(TransferEditors, RowsAndDefaultsOfLibrariesThatAreNotOpenAreKept)
{
    AddLibrary("lib", {1, 2}, {}, {});
    // This path belongs to no library in App.Libs, so rows that name it cannot be bound to an open
    // library.
    const QString missing = QDir(TestTempFolder()).filePath("gone.xml");
    const int index = AddVariantTransfer(false, varInteger);
    EXPECT_EQ(Table(index)->addRow(1, OleVariant(5), 17, OleVariant(missing)), S_OK);
    EXPECT_EQ(Table(index)->addRow(1, OleVariant(6), 2, Lib(0)), S_OK);
    EXPECT_EQ(TransferOf(index)->setDefaultSymbol(2, 9, OleVariant(missing)), S_OK);
    ModalScript script([&](QDialog &form) {
        // With no open library to give a name, the last column shows the path itself, and the
        // symbol number stays as stored.
        EXPECT_EQ(Grid(form)->Rows(1), QStringList({"5", "", "17", missing}));
        click(form, "btOK");
    });
    EXPECT_TRUE(EditTableSymbolTransferByDialog(nullptr, &App, index, 1));
    const std::vector<TTransferItem> items = Items(TransferOf(index), 1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Symbol, 17);
    EXPECT_EQ(items[0].LibraryPath, missing);
    // The row keeps its path but has no library object, while the row of the open library is bound
    // again after OK. Writing back must not drop or rebind the first one.
    EXPECT_FALSE(items[0].Library);
    EXPECT_TRUE(items[1].Library);
    TResolvedSymbol symbol;
    // Kind 2 has no rows, so the empty value matches nothing and the resolver answers with the
    // default set above: symbol 9 of the path that is not open.
    TransferOf(index)->symbolResolver()->SymbolOf(OleVariant(), 2, symbol);
    EXPECT_EQ(symbol.Number, 9);
    EXPECT_EQ(symbol.LibraryPath, missing);
}

TEST_F(TransferEditors, EditorsAnswerFalseForATransferWithoutTheirInterface)
{
    AddLibrary("lib", {1}, {}, {});
    const int range = AddVariantTransfer(true, varInteger);
    // No ModalScript is set up here, so the editor has to return false before it shows a form.
    EXPECT_FALSE(EditTableSymbolTransferByDialog(nullptr, &App, range, 1));
    const int table = AddVariantTransfer(false, varInteger);
    EXPECT_FALSE(EditRangeSymbolTransferByDialog(nullptr, &App, table, 1));
    // An index outside the list is an error and throws, unlike a transfer of the wrong sort, which
    // gives false.
    EXPECT_THROW(EditTableSymbolTransferByDialog(nullptr, &App, 99, 1), Exception);
    // Registration fills the four hooks of TSymbolTransferEditors through which the editors are
    // reached.
    RegisterSymbolTransferEditors();
    EXPECT_TRUE(TSymbolTransferEditors::EditTabSymTrf && TSymbolTransferEditors::EditRanSymTrf
                && TSymbolTransferEditors::NewStdSymTrf && TSymbolTransferEditors::NewStdStyleTrf);
}

// ---------------------------------------------------------------------------------------------------------------
// Range editor

TEST_F(TransferEditors, RangeChecksOnOK)
{
    AddLibrary("lib", {1}, {}, {});
    // One run of the editor: the bounds typed for each new row and the message expected on OK.
    // Bounds are text because they go into the dialog's edit fields.
    struct TCase {
        const char *Name;
        qint32 ValueType;
        std::vector<std::pair<QString, QString>> Rows;
        const char *Key; // nullptr: accepted
    };
    // An integer range includes its typed upper bound, so 1-10 and 10-20 share 10 and clash. A
    // double range stops short of it, so 0-10 and 10-20 only touch. For the same reason 5-5 holds
    // one integer but no double. The pair 0-5 and -1-10 appears in both orders, since the check
    // must not depend on row order.
    const TCase cases[] = {
        {"integers 1-10 and 11-20", varInteger, {{"1", "10"}, {"11", "20"}}, nullptr},
        {"integers 1-10 and 10-20", varInteger, {{"1", "10"}, {"10", "20"}}, "msCTWOverlapIntervals"},
        {"doubles 0-10 and 10-20", varDouble, {{"0", "10"}, {"10", "20"}}, nullptr},
        {"doubles 0-10 and 5-20", varDouble, {{"0", "10"}, {"5", "20"}}, "msCTWOverlapIntervals"},
        {"0-5 then -1-10", varInteger, {{"0", "5"}, {"-1", "10"}}, "msCTWOverlapIntervals"},
        {"-1-10 then 0-5", varInteger, {{"-1", "10"}, {"0", "5"}}, "msCTWOverlapIntervals"},
        {"B to A", varOleStr, {{"B", "A"}}, "msCTWBadInterval"},
        {"a double row of equal bounds", varDouble, {{"5", "5"}}, "msCTWBadInterval"},
        {"an integer row of one value", varInteger, {{"5", "5"}}, nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const int index = AddVariantTransfer(true, c.ValueType);
        const QString before = Saved(TransferOf(index));
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(form.windowTitle(), EnglishText("caERSTCaption"));
            // Each new command opens one dialog, answered by the handlers added after this script,
            // one per row and in the same order.
            for (size_t i = 0; i < c.Rows.size(); ++i)
                TriggerEvenIfDisabled(form, "acNew");
            click(form, "btOK");
            // A refused OK leaves the form open, so it must be cancelled or the modal call would
            // not return.
            if (c.Key)
                click(form, "btCancel");
        });
        for (const auto &row : c.Rows)
            script.form([row](QDialog &dialog) {
                setText(dialog, "eVal1", row.first);
                setText(dialog, "eVal2", row.second);
                click(dialog, "btOK");
            });
        // True exactly for the accepted cases; the refused ones end through Cancel and give false.
        EXPECT_EQ(EditRangeSymbolTransferByDialog(nullptr, &App, index, 1), c.Key == nullptr);
        if (c.Key) {
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_EQ(script.messages().at(0).Text, EnglishText(c.Key));
            EXPECT_EQ(Saved(TransferOf(index)), before);
        } else {
            EXPECT_TRUE(script.messages().isEmpty());
            EXPECT_EQ(Items(TransferOf(index), 1).size(), c.Rows.size());
        }
        if (QString::fromLatin1(c.Name) == "integers 1-10 and 11-20") {
            const std::vector<TTransferItem> items = Items(TransferOf(index), 1);
            // Integer ranges are stored with an upper bound one past the typed value: 1-10 becomes
            // 1 to 11, and 11-20 becomes 11 to 21.
            EXPECT_EQ(items[0].Value.AsInteger(), 1);
            EXPECT_EQ(items[0].Value2.AsInteger(), 11);
            EXPECT_EQ(items[1].Value2.AsInteger(), 21);
        }
    }
}

TEST_F(TransferEditors, ARefusedWriteBackKeepsTheTransferAndTheEditorOpen)
{
    AddLibrary("lib", {1, 2}, {}, {});
    const int index = AddVariantTransfer(true, varInteger);
    // Stored upper bounds are one past the last value, so 1 to 4 appears in the grid as 1 and 3.
    EXPECT_EQ(Range(index)->addRow(1, OleVariant(1), OleVariant(4), 1, Lib(0)), S_OK);
    EXPECT_EQ(Range(index)->addRow(1, OleVariant(10), OleVariant(13), 2, Lib(0)), S_OK);
    Range(index)->setDescriptions(1, OleVariant(1), QStringLiteral("a"), QStringLiteral("b"));
    const QString before = Saved(TransferOf(index));
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(Grid(form)->Rows(1), QStringList({"1", "3", "a", "b", "1", "lib"}));
        // The transfer cannot hold the upper bound 2,147,483,647 + 1.
        EditInPlace(form, 1, 2, "2147483647");
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible());
        // Checked while the form is still open: the failed write must have left the transfer whole
        // already, not only after Cancel.
        EXPECT_EQ(Saved(TransferOf(index)), before);
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditRangeSymbolTransferByDialog(nullptr, &App, index, 1));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_FALSE(script.messages().at(0).Text.isEmpty());
    EXPECT_EQ(Saved(TransferOf(index)), before);
    // Still bound to the open library.
    EXPECT_TRUE(Items(TransferOf(index), 1).at(0).Library);
}

// ---------------------------------------------------------------------------------------------------------------
// Standard symbol transfer editor

class StdSymbolEditor : public TransferEditors {
protected:
    int Std = -1;
    void SetUp() override
    {
        TransferEditors::SetUp();
        // The order matters: this library gets index 0 and "other" index 1, and the tests pick
        // them in the combos by those numbers. The gap between 13 and 20 in "other" shows that a
        // range may span numbers without a symbol.
        Std = AddLibrary("std", {1, 2, 3}, {1, 2}, {1, 2, 3});
        AddLibrary("other", {10, 11, 12, 13, 20}, {}, {});
    }
    // Adds a range through the dialog of the editor's current kind.
    static void AddRangeRow(ModalScript &Script, int Library, const QString &First, const QString &Last,
                            const QString &Delta, int Messages = 0)
    {
        // The dialog opens long after this function has returned, so the values are captured by
        // copy; references to the parameters would dangle by then.
        Script.form([=](QDialog &dialog) {
            // The library comes first because choosing one fills start and end with its whole
            // range, which would overwrite numbers typed earlier.
            selectItem(dialog, "cbLibs", Library);
            setText(dialog, "seStart", First);
            setText(dialog, "seEnd", Last);
            setText(dialog, "seDelta", Delta);
            click(dialog, "btOK");
            // Any expected message means that OK was refused and the dialog is still open, so it
            // has to be cancelled. The number itself is not checked here; callers compare the
            // script's messages.
            if (Messages > 0)
                click(dialog, "btCancel");
        });
    }
};

TEST_F(StdSymbolEditor, ANewRangeStartsAsTheWholeLibraryAndOverlapsAreRefused)
{
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.minimumWidth(), 720);
        EXPECT_EQ(text(form, "laNoRanges"), EnglishText("msNewStdSymTrfNoPoints"));
        TriggerEvenIfDisabled(form, "acAdd"); // whole library
        TriggerEvenIfDisabled(form, "acAdd"); // 10..12 with delta 0 meets 10..20
        TriggerEvenIfDisabled(form, "acAdd"); // delta 100: codes 110..112
        TriggerEvenIfDisabled(form, "acAdd"); // reversed and overlapping
        TriggerEvenIfDisabled(form, "acLines");
        TriggerEvenIfDisabled(form, "acAdd"); // lines: another kind
        click(form, "btCancel");
    });
    // Nothing but the library is chosen: 10 and 20, its lowest and highest points, must fill in by
    // themselves.
    script.form([](QDialog &dialog) {
        selectItem(dialog, "cbLibs", 1);
        EXPECT_EQ(text(dialog, "seStart"), "10");
        EXPECT_EQ(text(dialog, "seEnd"), "20");
        click(dialog, "btOK");
    });
    AddRangeRow(script, 1, "10", "12", "0", 1);
    AddRangeRow(script, 1, "10", "12", "100");
    AddRangeRow(script, 1, "12", "10", "0", 2);
    AddRangeRow(script, 0, "1", "2", "0");
    EXPECT_EQ(NewStdSymbolTransferByDialog(nullptr, &App, "S", ""), -1);
    QStringList texts;
    for (const TMessageCall &m : script.messages())
        texts << m.Text;
    // The first text comes from 10..12 meeting 10..20. The other two come from a single OK on
    // 12..10, which is reported as reversed and then as overlapping.
    EXPECT_EQ(texts, QStringList({EnglishText("msNewStdSymTrfItemBadInterval"), EnglishText("msNewStdSymTrfBadInterval"),
                                  EnglishText("msNewStdSymTrfItemBadInterval")}));
    EXPECT_EQ(App.Transfers.Count(), 0);
}

TEST_F(StdSymbolEditor, DialogChecksTypedNumbersAndEditedRowsKeepTheirCodes)
{
    ModalScript script([&](QDialog &form) {
        TriggerEvenIfDisabled(form, "acAdd");
        // The edit command works on the current row, so the row just added is selected first.
        findControl<QTreeWidget>(form, "lvPoints")->setCurrentItem(findControl<QTreeWidget>(form, "lvPoints")->topLevelItem(0));
        TriggerEvenIfDisabled(form, "acEdit");
        click(form, "btOK");
    });
    script.form([](QDialog &dialog) {
        selectItem(dialog, "cbLibs", 1);
        // A text that names no symbol leaves the combo without a choice.
        findControl<TSpinEditEx>(dialog, "seStart")->lineEdit()->setText("1x");
        EXPECT_EQ(currentIndex(dialog, "cbStart"), -1);
        click(dialog, "btOK");
        setText(dialog, "seStart", "11");
        // 11 is the second point of "other", so the combo follows the typed number to entry 1.
        EXPECT_EQ(currentIndex(dialog, "cbStart"), 1);
        findControl<TSpinEditEx>(dialog, "seEnd")->lineEdit()->setText("");
        click(dialog, "btOK");
        setText(dialog, "seEnd", "12");
        click(dialog, "btOK");
    });
    script.form([](QDialog &dialog) {
        EXPECT_EQ(text(dialog, "seStart"), "11");
        EXPECT_EQ(currentIndex(dialog, "cbLibs"), 1);
        // The row being edited must be left out of the overlap check, or 11..12 would clash with
        // itself and OK would be refused.
        click(dialog, "btOK"); // its own codes
    });
    const int index = NewStdSymbolTransferByDialog(nullptr, &App, "S", "d");
    ASSERT_EQ(index, 0);
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages().at(0).Text, EnglishText("msNewStdSymTrfBadStart"));
    EXPECT_EQ(script.messages().at(1).Text, EnglishText("msNewStdSymTrfBadEnd"));
    const std::vector<TTransferItem> items = Items(TransferOf(index), 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Value.AsInteger(), 11);
    // A standard transfer reports its last code as typed, 12, and not one past it as the integer
    // ranges by variant do.
    EXPECT_EQ(items[0].Value2.AsInteger(), 12);
}

TEST_F(StdSymbolEditor, ANewTransferWithoutRowsHasTheStandardDefaults)
{
    ModalScript script([](QDialog &form) { click(form, "btOK"); });
    const int index = NewStdSymbolTransferByDialog(nullptr, &App, "S", "d");
    ASSERT_EQ(index, 0);
    EXPECT_EQ(App.Transfers.GetItem(index)->GetFlags(), 128);
    EXPECT_EQ(App.Transfers.GetItem(index)->Description, "d");
    const qint32 expected[3] = {1, 1, 2}; // positions 0, 0 and 1 of the standard library
    for (qint32 kind = 1; kind <= 3; ++kind) {
        qint32 number = 0;
        OleVariant library;
        EXPECT_EQ(TransferOf(index)->getDefaultSymbol(kind, number, library), S_OK);
        EXPECT_EQ(number, expected[kind - 1]);
        // The default is bound to the open library object, not to a path.
        EXPECT_TRUE(library.IsInterface());
    }
}

TEST_F(StdSymbolEditor, AStandardLibraryOfOneAreaSymbolGivesItsFirstAsDefault)
{
    // Drops the libraries made in SetUp, so the one added next takes index 0.
    App.Libs.Clear();
    AddLibrary("std", {1}, {1}, {7});
    ModalScript script([](QDialog &form) { click(form, "btOK"); });
    const int index = NewStdSymbolTransferByDialog(nullptr, &App, "S", "");
    qint32 number = 0;
    OleVariant library;
    TransferOf(index)->getDefaultSymbol(3, number, library);
    // The area default is normally the symbol at position 1. With a single area there is none, so
    // position 0 is taken, which is number 7.
    EXPECT_EQ(number, 7);
}

TEST_F(StdSymbolEditor, AnUnchangedEditRebuildsTheSameTransferAndKeepsClosedLibraries)
{
    const QString missing = QDir(TestTempFolder()).filePath("gone.xml");
    const ComPtr<IStdSymbolTransfer> t = CoStdSymbolTransfer::Create();
    EXPECT_EQ(t->addRange(1, 1, 3, 0, Lib(0)), S_OK);
    // The arguments are kind, first code, last code, delta and library. A code is the symbol
    // number plus delta, so 110 to 113 with delta 100 stand for points 10 to 13 of "other".
    EXPECT_EQ(t->addRange(1, 110, 113, 100, Lib(1)), S_OK);
    EXPECT_EQ(t->addRange(1, 500, 520, 0, OleVariant(missing)), S_OK);
    EXPECT_EQ(t->addRange(3, 2, 3, 0, Lib(0)), S_OK);
    EXPECT_EQ(t->setDefaultSymbol(1, 2, Lib(0)), S_OK);
    EXPECT_EQ(t->setDefaultSymbol(2, 4, OleVariant(missing)), S_OK);
    EXPECT_EQ(t->setDefaultSymbol(3, 3, Lib(0)), S_OK);
    const int index = App.Transfers.AddTransfer("S", "", false, ComPtr<ISymbolTransfer>(t));
    App.Transfers.GetItem(index)->SetFlags(TRF_STANDARD);
    const QString before = Saved(TransferOf(index));
    ModalScript script([&](QDialog &form) {
        QTreeWidget *points = findControl<QTreeWidget>(form, "lvPoints");
        ASSERT_EQ(points->topLevelItemCount(), 3);
        EXPECT_EQ(points->topLevelItem(2)->text(0), missing);
        // A row whose library is not open has no symbols to choose from, so it can be deleted but
        // not edited. The states are read directly, since TriggerEvenIfDisabled would enable the
        // commands.
        points->setCurrentItem(points->topLevelItem(2));
        EXPECT_FALSE(Action(form, "acEdit")->isEnabled());
        EXPECT_TRUE(Action(form, "acDelete")->isEnabled());
        click(form, "btOK");
    });
    EXPECT_TRUE(EditStdSymbolTransferByDialog(nullptr, &App, index));
    EXPECT_EQ(Saved(TransferOf(index)), before);
}

TEST_F(StdSymbolEditor, PreviewListsTheCodesOfTheRanges)
{
    TStdTrfItem row;
    row.First = 10;
    row.Last = 12;
    // A negative delta lowers the codes: symbols 10, 11 and 12 get the codes 5, 6 and 7.
    row.Delta = -5;
    TPreviewStdTrfList list;
    TSymbolTransferDraw *draw = GetSymLibDraw(App.Libs.GetItem(1), 1);
    list.AddRange(row, draw);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(0).Code, 5);
    EXPECT_EQ(list.Item(2).Code, 7);
    row.Last = 99; // no symbol of the library
    list.AddRange(row, draw);
    // Both ends must be symbols of the library. With 99 as the last one nothing is appended, not
    // even the part from 10 on.
    EXPECT_EQ(list.Count(), 3);
    ModalScript script([&](QDialog &form) {
        TriggerEvenIfDisabled(form, "acAdd");
        TriggerEvenIfDisabled(form, "acPreview");
        click(form, "btCancel");
    });
    // This dialog answers the add command and the next handler the preview, so they are added in
    // that order.
    AddRangeRow(script, 1, "10", "12", "-5");
    script.form([](QDialog &preview) {
        EXPECT_EQ(preview.windowTitle(), EnglishText("caPreviewNewStdTrfCaption"));
        EXPECT_EQ(findControl<TSampleListView>(preview, "lbPoints")->Count(), 3);
        click(preview, "btClose");
    });
    NewStdSymbolTransferByDialog(nullptr, &App, "S", "");
}

// ---------------------------------------------------------------------------------------------------------------
// Standard style transfer editor

TEST_F(TransferEditors, StyleEditorStartsOnTheFirstStyleAndRefusesSharedCodes)
{
    AddStyleLibrary("first", {"a", "b", "c"});
    AddStyleLibrary("second", {"x", "y"});
    AddStyleLibrary("empty", {});
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.minimumWidth(), 845);
        EXPECT_EQ(form.windowTitle(), EnglishText("caNewStdStyleTrfNewTrf"));
        EXPECT_TRUE(Action(form, "acAdd")->toolTip().endsWith(EnglishText("NewStdStyleTrfAddLib")));
        TriggerEvenIfDisabled(form, "acAdd"); // first: 1..3
        TriggerEvenIfDisabled(form, "acAdd"); // second: 1..2 shares codes
        TriggerEvenIfDisabled(form, "acAdd"); // empty library
        click(form, "btOK");
    });
    // Accepted as it opens: the dialog starts on the first library with its whole range, codes 1
    // to 3.
    script.form([](QDialog &dialog) { click(dialog, "btOK"); });
    script.form([](QDialog &dialog) {
        // Codes 1 and 2 are already taken by the first library, so OK is refused and the dialog
        // has to be cancelled.
        selectItem(dialog, "cbLibs", 1);
        click(dialog, "btOK");
        click(dialog, "btCancel");
    });
    script.form([](QDialog &dialog) {
        // Without styles the start and end combos are disabled and show the "no symbol" text; OK
        // then gives a message of its own instead of an empty range.
        selectItem(dialog, "cbLibs", 2);
        EXPECT_FALSE(isEnabled(dialog, "cbStart"));
        EXPECT_FALSE(isEnabled(dialog, "cbEnd"));
        EXPECT_EQ(itemText(dialog, "cbStart", 0), EnglishText("caNewStdSymTrfNoSymbol"));
        click(dialog, "btOK");
        click(dialog, "btCancel");
    });
    const int index = NewStdStyleTransferByDialog(nullptr, &App, "Styles", "");
    ASSERT_EQ(index, 0);
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages().at(0).Text, EnglishText("msNewStdStyleTrfItemBadInterval"));
    EXPECT_EQ(script.messages().at(1).Text, EnglishText("msNewStdStyleTrfNoSymbols"));
    const ComPtr<ISymbolTransfer> t = App.StyleTransferList.GetItem(index)->Transfer;
    EXPECT_EQ(App.StyleTransferList.GetItem(index)->GetFlags(), 128);
    qint32 number = 0;
    OleVariant library;
    EXPECT_EQ(t->getDefaultSymbol(1, number, library), S_OK);
    // The default is the first style of the first library.
    EXPECT_EQ(number, 1);
    EXPECT_TRUE(library.IsInterface());
    // Only the first library's range was accepted; the two refused dialogs must not leave a row
    // behind.
    EXPECT_EQ(Items(t, 1).size(), 1u);
    // Editing it unchanged writes the same transfer.
    const QString before = Saved(t);
    ModalScript edit([](QDialog &form) { click(form, "btOK"); });
    EXPECT_TRUE(EditStdStyleTransferByDialog(nullptr, &App, index));
    EXPECT_EQ(Saved(t), before);
}

} // namespace
