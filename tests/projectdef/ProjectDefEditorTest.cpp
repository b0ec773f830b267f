// The project definition editor: the working copy in the tree, edit mode with its backups, new and deleted items,
// the checks on Save, sorting, the window placement, the property grids with their in-place editors and pickers,
// and the XML file. The form is driven through its controls; the dialogs of other modules are recording doubles.
#include "ProjectDefTestSupport.h"

#include "colour/fColSym.h"
#include "foundation/uStringGrid.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uOutsideDraw.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "projectdef/fZnackyDBF.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/uSymbolLibs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Loads the English texts from the program's "languages" folder. The form gets this same manager
// through LanguageManager(), so an expected text and the shown one come from one source, and
// rewording a text in the language files breaks no test.
ComPtr<IMRLanguageManager> EditorEnglish()
{
    // The lambda runs on the first call only. The static pointer keeps the manager for the whole
    // run, so the language files are read once however many tests ask for a text.
    static ComPtr<IMRLanguageManager> lm = [] {
        ComPtr<IMRLanguageManager> m = CoMRLanguageManager::Create();
        m->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
        return m;
    }();
    return lm;
}

// Keys pass through QLatin1String, so they must be plain Latin-1 names as they stand in the
// language files.
QString Lang(const char *Key)
{
    return EditorEnglish()->getText(QLatin1String(Key));
}

// The colour picker's view of the application: only what PickColorByDialog needs.
class TEditorColSym : public IColSymApplication {
public:
    // Stays empty here: the picker opens with no colour transfers to offer, which is enough for a
    // test that only opens and cancels it.
    TColorTransfersList Transfers;
    TColorTransfersList *ColorTransfers() override { return &Transfers; }
    ComPtr<IMRLanguageManager> LanguageManager() override { return EditorEnglish(); }
    void PushCursor(qint32) override { }
    void PopCursor() override { }
    TColorLists_ *ColorLists() override { return nullptr; }
    qint32 CurrentActionHelpContext() override { return 0; }
    void MarkProjectModified() override { }
    // No standard transfer exists: the index is -1 and the matching object below is an empty
    // pointer, so the two answers agree.
    qint32 StdColorTransferIndex() override { return -1; }
    ComPtr<IColorTransfer> StdColorTransfer() override { return {}; }
    int LibraryCount() override { return 0; }
    QString LibraryName(int) override { return {}; }
    QString LibraryFile(int) override { return {}; }
    ComPtr<ISymbolLibrary> LibraryObject(int) override { return {}; }
    QList<qint32> LibrarySymbols(int, qint32) override { return {}; }
    void DrawLibrarySymbol(QWidget *, QPainter &, int, qint32, int, const QRect &, bool) override { }
    void ShowSymbolPreview(QWidget *, qint32, qint32, qint32, TColor) override { }
    void CloseSymbolPreview() override { }
    bool IsSymbolPreviewVisible() override { return false; }
    // False means that no default is known. The reference parameters are left untouched, so their
    // values may not be read after this call.
    bool GetDefault(qint32, TColor &, int &, qint32 &) override { return false; }
    void SetDefault(qint32, TColor, int, qint32) override { }
};

// The application as the editor sees it, with what it was asked.
class TEditorTestApp : public IZnackyDBFApplication {
public:
    // The project's own definition. The form edits a copy held in its tree, so the tests compare
    // this object to prove that a change arrives only through OK or WriteBack.
    TProjectDef_ Definition;
    TEditorColSym ColSym;
    TSymbolLibsList Libs;
    // The order counts. A transfer combo puts an empty entry first, so "Heights" is entry 1 and
    // "Soils" entry 2, and the tests pick by these numbers.
    QStringList ColorNames{QStringLiteral("Heights"), QStringLiteral("Soils")};
    QStringList SymbolNames{QStringLiteral("Roads")};
    QStringList StyleNames{QStringLiteral("Labels")};
    ComPtr<IDataConvertMR> Converter = CoDataConvertMR::Create();
    // Counts calls rather than keeping a flag, so a test can tell one notification from two: OK
    // must give exactly 1, Cancel 0.
    int Modified = 0;
    struct TMsg {
        quint32 Type;
        QString Text, Caption;
    };
    // What the form reports through ShowMsg lands here and opens no box. Message boxes the form
    // shows itself are recorded by ModalScript instead, so a test must look in the right one of
    // the two lists.
    QList<TMsg> Messages;
    QStringList ExpressionCalls;
    QString ExpressionAnswer;
    // Kept apart from the answer text, so a test can have the expression manager closed without a
    // choice even though a text was written to the output parameter.
    bool ExpressionPicked = false;

    ComPtr<IMRLanguageManager> LanguageManager() override { return EditorEnglish(); }
    TProjectDef_ *ProjectDef() override { return &Definition; }
    void MarkProjectModified() override { ++Modified; }
    IColSymApplication *ColSymApplication() override { return &ColSym; }
    QStringList ColorTransferNames() override { return ColorNames; }
    QStringList SymbolTransferNames() override { return SymbolNames; }
    QStringList StyleTransferNames() override { return StyleNames; }
    TSymbolLibsList *SymbolLibs() override { return &Libs; }
    TStyleLibsList *StyleLibs() override { return nullptr; }
    ComPtr<IDataConvertMR> DataConverter() override { return Converter; }
    ComPtr<ISubstPathManager> SubstPathManager() override { return {}; }
    void ShowMsg(quint32 Type, qint32, const QString &Text, const QString &Caption) override
    {
        Messages.append({Type, Text, Caption});
    }
    // Current is recorded before Expression is written, so the record stays right even if a caller
    // passes the same string for both.
    bool ShowExpressList(QWidget *, const QString &Current, QString &Expression) override
    {
        ExpressionCalls << Current;
        Expression = ExpressionAnswer;
        return ExpressionPicked;
    }
    void PushCursor(qint32) override { }
    void PopCursor() override { }
    qint32 DBFDrive = 0;
    qint32 DriveForDBFTable() override { return DBFDrive; }
};

// The column dialogs of their own module, as recording doubles: a new column gets the next name.
struct TColumnDialogDoubles {
    int NewCalls = 0;
    int EditCalls = 0;
    // The result both doubles return: true stands for OK. They change the column before returning,
    // so with false the caller receives an altered column together with a refusal.
    bool Answer = true;
    // The handlers are static members shared by all editors, and the lambdas capture this object.
    // It must therefore stay alive and at its address for as long as they are installed.
    TColumnDialogDoubles()
    {
        TProjectDefDialogs::NewColumnDefByDialog = [this](QWidget *, IZnackyDBFApplication *, TColumnDef_ *Column,
                                                          qint32, TColumnsDef_ *) {
            ++NewCalls;
            // The running number keeps the names apart: the first new column is C1, the second C2.
            // Two columns added in one test never trip the check for duplicate names.
            Column->Name = QStringLiteral("C%1").arg(NewCalls);
            Column->Type = 3;
            Column->Precision = 4;
            return Answer;
        };
        TProjectDefDialogs::EditColumnDefByDialog = [this](QWidget *, IZnackyDBFApplication *, TColumnDef_ *Column,
                                                           qint32, TColumnsDef_ *) {
            ++EditCalls;
            // Each edit adds one "x" to the name, so "ID" becomes "IDx" and a test sees from the
            // name alone that the edited column was stored.
            Column->Name += QStringLiteral("x");
            return Answer;
        };
    }
    // Puts the former handlers back, so the next test does not call lambdas whose captured object
    // is gone.
    ~TColumnDialogDoubles()
    {
        TProjectDefDialogs::NewColumnDefByDialog = FNew;
        TProjectDefDialogs::EditColumnDefByDialog = FEdit;
    }

private:
    // Member initializers run before the constructor's body, although these lines stand below it.
    // The fields therefore hold the former handlers and not the doubles.
    TProjectDefDialogs::TColumnDialog FNew = TProjectDefDialogs::NewColumnDefByDialog;
    TProjectDefDialogs::TColumnDialog FEdit = TProjectDefDialogs::EditColumnDefByDialog;
};

// Clears every dialog of the editor's other modules while it lives, and brings them back afterwards.
struct TDialogsCleared {
    using D = TProjectDefDialogs;
    // The current handlers are copied here by the member initializers, before the constructor's
    // body sets them to null. Moving the clearing into an initializer above these lines would save
    // nulls and lose the dialogs for later tests.
    D::TColumnDialog New = D::NewColumnDefByDialog, Edit = D::EditColumnDefByDialog;
    decltype(D::ImportZDBFByDialog) Import = D::ImportZDBFByDialog;
    decltype(D::SelectStyleLibByDialog) SelectLib = D::SelectStyleLibByDialog;
    decltype(D::ReadStyleLibByDialog) ReadLib = D::ReadStyleLibByDialog;
    decltype(D::SelectStyleByDialog) SelectStyle = D::SelectStyleByDialog;
    // With a null handler the editor switches the matching command off, which is how the tests
    // check a program without that dialog. A test may install its own handler afterwards; the
    // destructor replaces that one too.
    TDialogsCleared()
    {
        D::NewColumnDefByDialog = nullptr;
        D::EditColumnDefByDialog = nullptr;
        D::ImportZDBFByDialog = nullptr;
        D::SelectStyleLibByDialog = nullptr;
        D::ReadStyleLibByDialog = nullptr;
        D::SelectStyleByDialog = nullptr;
    }
    ~TDialogsCleared()
    {
        D::NewColumnDefByDialog = New;
        D::EditColumnDefByDialog = Edit;
        D::ImportZDBFByDialog = Import;
        D::SelectStyleLibByDialog = SelectLib;
        D::ReadStyleLibByDialog = ReadLib;
        D::SelectStyleByDialog = SelectStyle;
    }
};

// Searches all levels for the exact node text and returns the first hit, or null when there is
// none. If a database and a table share a name the first in the tree wins, so tests that select by
// name need distinct texts.
QTreeWidgetItem *FindNode(QTreeWidget *Tree, const QString &Text)
{
    const QList<QTreeWidgetItem *> found = Tree->findItems(Text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Direct children only, in their present order in the tree, so the result checks both the content
// and the sorting of one level.
QStringList ChildTexts(const QTreeWidgetItem *Node)
{
    QStringList texts;
    for (int i = 0; i < Node->childCount(); ++i)
        texts << Node->child(i)->text(0);
    return texts;
}

// Each test fills App.Definition first and then calls Open, because the tree is filled from the
// definition at that moment; later changes to App.Definition do not show in the form. App is
// declared before Form, so the application outlives the form that holds its address.
class ProjectDefEditorTest : public testing::Test {
protected:
    TEditorTestApp App;
    std::unique_ptr<TZnackyDBFF> Form;

    // Destroys the form while App and everything it points to still exist.
    void TearDown() override { Form.reset(); }

    // The editor over App.Definition, shown and active (in-place editors take the focus).
    TZnackyDBFF &Open()
    {
        // A second Open within one test builds the new form before the old one is deleted, and
        // references returned earlier then point to a deleted form.
        Form = std::make_unique<TZnackyDBFF>(nullptr, &App);
        Form->Localize();
        Form->FillTree(&App.Definition);
        Form->tvTreeChange();
        Form->show();
        // Qt gives the keyboard focus only to widgets of the active window. Without this the
        // in-place editors would open without focus, and the checks on storing when the focus
        // leaves would fail.
        QApplication::setActiveWindow(Form.get());
        processEvents();
        return *Form;
    }
    // An empty text selects the root. A failed ASSERT leaves only this helper and not the calling
    // test, which then runs on with the old selection. In edit mode the form holds its selection,
    // so a test has to save or give up the edit before selecting another node.
    void Select(const QString &Text)
    {
        QTreeWidgetItem *node = Text.isEmpty() ? Form->RootNode : FindNode(Form->tvTree, Text);
        ASSERT_TRUE(node) << Text.toStdString();
        Form->tvTree->setCurrentItem(node);
    }
    // Double click on a row of the grid (edit mode first), as the user does.
    void OpenRow(TStringGrid *Grid, int Row)
    {
        // Column 1 holds the values. The double click below is a direct call that moves no cell,
        // so the cell has to be focused first, as a real click would do.
        Grid->FocusCell(1, Row);
        Form->GridDblClick(Grid, Row);
        // Lets the pending show and focus events arrive, so that a test can ask at once whether an
        // editor is visible or has the focus.
        processEvents();
    }
    // Return is the key that makes an in-place editor store its value and close. It goes straight
    // to the given widget, so pass the editor that is visible at the time.
    void Enter(QWidget *Editor) { QTest::keyClick(Editor, Qt::Key_Return); }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The grids

TEST_F(ProjectDefEditorTest, GridsShowTheRowsOfTheirKindWithTheirTexts)
{
    // The first argument is the table's kind and the second marks a text table. Node names are
    // built from them: kind 1 gives B, 2 gives L, 3 gives P and a text table T, followed by the
    // number in four digits, so kind 1 with number 5 shows as "B0005".
    App.Definition.AddFreeTable(1, false, OleVariant::FromI4(5))->Transparency = 40;
    App.Definition.AddFreeTable(2, false, OleVariant::FromI4(6));
    App.Definition.AddFreeTable(3, false, OleVariant::FromI4(7));
    App.Definition.AddFreeTable(1, true, OleVariant::FromI4(8))->Transparency = 40;
    TDatabaseDef_ *database = App.Definition.AddDatabase(QStringLiteral("roads.gpkg"));
    database->Description = QStringLiteral("Road data");
    TZnackyDBFF &form = Open();
    EXPECT_EQ(form.gTable->ColWidths(1), 230);
    EXPECT_EQ(form.gTable->ColWidths(0), 171);
    EXPECT_EQ(form.gDatabase->RowCount(), 6);
    EXPECT_EQ(form.gText->RowCount(), 25);

    struct TCase {
        const char *Node;
        int Rows;
        QWidget *Page;
        QList<int> Headers;
    };
    // The header rows agree up to row 32. L0006 stops at 39 rows; B0005 adds one more block, rows
    // 39 to 42; P0007 adds two, from row 39 and from row 46 up to row 52. A row inserted in the
    // common part moves every later number in all tests that open rows by index.
    const TCase cases[] = {
        {"B0005", 43, form.tsTable, {1, 5, 11, 18, 23, 25, 28, 32, 39}},
        {"L0006", 39, form.tsTable, {1, 5, 11, 18, 23, 25, 28, 32}},
        {"P0007", 53, form.tsTable, {1, 5, 11, 18, 23, 25, 28, 32, 39, 46}},
    };
    for (const TCase &c : cases) {
        Select(QLatin1String(c.Node));
        EXPECT_EQ(form.pg->currentWidget(), c.Page) << c.Node;
        EXPECT_EQ(form.gTable->RowCount(), c.Rows) << c.Node;
        // The position in this list is the row number in the grid, so the indexes collected from
        // it can be compared with the expected headers directly.
        const QList<TZnackyRow> rows = form.GridRows(form.gTable);
        QList<int> headers;
        for (int r = 0; r < rows.size(); ++r)
            if (rows.at(r).Field == TZnackyField::Header)
                headers << r;
        EXPECT_EQ(headers, c.Headers) << c.Node;
    }
    Select(QStringLiteral("P0007"));
    EXPECT_EQ(form.CaptionText(form.gTable, 39), Lang("caZDBFBorderColor"));
    EXPECT_EQ(form.CaptionText(form.gTable, 46), Lang("caZDBFBorderSymbol"));
    EXPECT_EQ(form.gTable->RowHeights(42), 27);
    // The same row number means different things by kind: row 39 is the border colour of an area
    // table but the rotation block of a point table. A row number is valid only together with the
    // selected node.
    Select(QStringLiteral("B0005"));
    EXPECT_EQ(form.CaptionText(form.gTable, 39), Lang("caZDBFTableRotation"));
    EXPECT_EQ(form.CaptionText(form.gTable, 42), Lang("caZDBFTableRotationDB"));
    // The table grid writes the percentage with a space, while the text grid further down shows
    // "40%" without one. Both forms are checked on purpose, each for its own grid.
    EXPECT_EQ(form.CellText(form.gTable, 19), QStringLiteral("40 %"));
    // A table named by a number shows the built name here, under the caption for the group. Once
    // the name is a text, the same row carries the caption for a name.
    EXPECT_EQ(form.CellText(form.gTable, 3), QStringLiteral("B0005"));
    EXPECT_EQ(form.CaptionText(form.gTable, 3), Lang("caZDBFTableGroup"));
    EXPECT_EQ(form.CellText(form.gTable, 13), Lang("caZDBFUnknownLibrary"));

    Select(QStringLiteral("T0008"));
    EXPECT_EQ(form.pg->currentWidget(), form.tsText);
    EXPECT_EQ(form.CellText(form.gText, 17), QStringLiteral("40%"));

    Select(QStringLiteral("roads.gpkg"));
    EXPECT_EQ(form.pg->currentWidget(), form.tsDatabase);
    EXPECT_EQ(form.CellText(form.gDatabase, 3), QStringLiteral("Road data"));
    EXPECT_EQ(form.CellText(form.gDatabase, 5), Lang("caZDBFUnDefTablesY"));

    // Every row paints (headers, swatches, unknown samples) without touching the item.
    for (TStringGrid *grid : {form.gDatabase, form.gTable, form.gText}) {
        // The tall size brings the lower rows into the painted area. At this point the database
        // node is selected, so the table and text grids are also painted while no table is
        // selected.
        grid->resize(420, 1500);
        QImage image(grid->size(), QImage::Format_ARGB32);
        // Rendering into an image calls the paint code at once, without waiting for the screen.
        // The check is that this runs through; the picture itself is not compared.
        grid->render(&image);
    }
}

TEST_F(ProjectDefEditorTest, SymbolRowsShowTheLibrarySampleOrTheUnknownNumber)
{
    RegisterTransferServer();
    RegisterOutsideDrawServers();
    auto model = std::make_shared<TSymbolLibrary_>();
    // Receives the position of each new symbol. The tests address symbols by their numbers 5 and
    // 8, so the value is not read.
    qint32 index = -1;
    model->Points->AddNewSymbol(QStringLiteral("Well"), 5, index);
    model->Lines->AddNewSymbol(QStringLiteral("Fence"), 8, index);
    ASSERT_EQ(App.Libs.AddSymbolLibrary(QStringLiteral("Standard"), QString(), QStringLiteral("STDLIB"), model), 0);
    // The two tables cover both outcomes: the library has a point symbol 5 for the wells, but
    // nothing with number 77 for the parcels, whose border uses the existing line symbol 8.
    TTableDef_ *wells = App.Definition.AddFreeTable(1, false, OleVariant::FromI4(1));
    wells->Symbol = 5;
    TTableDef_ *parcels = App.Definition.AddFreeTable(3, false, OleVariant::FromI4(2));
    parcels->Symbol = 77;
    parcels->BorderSymbol = 8;
    TZnackyDBFF &form = Open();

    Select(QStringLiteral("B0001"));
    // The table names no library of its own, yet the row shows the library just added. In the test
    // above, where no library is loaded, the same row shows the text for an unknown one.
    EXPECT_EQ(form.CellText(form.gTable, 13), QStringLiteral("Standard"));
    TSymbolTransferDraw *draw = nullptr;
    int item = -1;
    // The library is found without regard to case, "stdlib" matching "STDLIB". The sample comes
    // back through the last two parameters, which are meaningful only when the result is true.
    EXPECT_TRUE(form.FindSymbolSample(1, QStringLiteral("stdlib"), 5, draw, item));
    // The item is a position in the sample list, while its value is the symbol number. Mixing up
    // the two would draw the wrong symbol as soon as numbers and positions differ.
    EXPECT_EQ(draw->GetItemValue(item).AsInteger(), 5);
    Select(QStringLiteral("P0002"));
    // The unknown text and the number are joined by two spaces, so the user still sees which
    // symbol the table asks for.
    EXPECT_EQ(form.CellText(form.gTable, 14), Lang("caZDBFUnknownSymbol") + QStringLiteral("  77"));
    EXPECT_TRUE(form.FindSymbolSample(2, QStringLiteral("STDLIB"), 8, draw, item)) << "the border is a line symbol";
    // The number 5 exists, but in another library. The lookup must fail and not fall back to a
    // symbol that happens to have the same number.
    EXPECT_FALSE(form.FindSymbolSample(1, QStringLiteral("other.sli"), 5, draw, item));
    form.gTable->resize(420, 1500);
    QImage image(form.gTable->size(), QImage::Format_ARGB32);
    form.gTable->render(&image);
}

TEST_F(ProjectDefEditorTest, InPlaceEditorsStoreOnEnterOrFocusAndNotOnEscape)
{
    App.Definition.AddFreeTable(1, false, OleVariant::FromI4(5))->Angle = 12.5;
    TZnackyDBFF &form = Open();
    Select(QStringLiteral("B0005"));

    // Row 2: the name becomes a text name.
    OpenRow(form.gTable, 2);
    EXPECT_TRUE(form.Editing) << "a double click enters edit mode first";
    ASSERT_TRUE(form.cbEdit->isVisible());
    EXPECT_EQ(form.EditRow, 2);
    // Entry 1 makes the name a text. The number 5 is then turned into the text "B0005", the name
    // shown until now, and not into "5", so the table keeps its visible name.
    form.cbEdit->setCurrentIndex(1);
    Enter(form.cbEdit);
    EXPECT_EQ(form.EditRow, -1);
    TTableDef_ *table = form.SelectedTable();
    EXPECT_FALSE(table->NameIsNumber);
    EXPECT_EQ(table->Name, OleVariant::FromString("B0005"));
    EXPECT_EQ(form.CaptionText(form.gTable, 3), Lang("txName"));

    // "abc" as the angle: refused with its message, the angle kept.
    {
        // The script has its own block, so its record covers just this one refused value.
        ModalScript script;
        OpenRow(form.gTable, 41);
        ASSERT_TRUE(form.eEdit->isVisible());
        // The angle is offered with three decimals, so 12.5 appears as "12.500".
        EXPECT_EQ(form.eEdit->text(), QStringLiteral("12.500"));
        form.eEdit->setText(QStringLiteral("abc"));
        Enter(form.eEdit);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, FormatMessage(Lang("msBadNumberValue"), {QStringLiteral("abc")}));
        EXPECT_EQ(script.messages().at(0).Icon, 16);
        EXPECT_TRUE(script.messages().at(0).Title.isEmpty());
        EXPECT_EQ(table->Angle, 12.5);
        // A refused value also closes the editor. The user has to open the row again, as the next
        // step does, and then starts from the kept angle.
        EXPECT_FALSE(form.eEdit->isVisible());
    }
    OpenRow(form.gTable, 41);
    form.eEdit->setText(QStringLiteral("30.25"));
    Enter(form.eEdit);
    EXPECT_EQ(table->Angle, 30.25);

    // Escape leaves the item; leaving the editor for the grid stores.
    OpenRow(form.gTable, 4);
    form.eEdit->setText(QStringLiteral("Wells"));
    QTest::keyClick(form.eEdit, Qt::Key_Escape);
    EXPECT_TRUE(table->Description.isEmpty());
    EXPECT_TRUE(form.isVisible()) << "Escape in an editor does not close the dialog";
    OpenRow(form.gTable, 4);
    // Must hold before the next step, since moving the focus to the grid stores the text only if
    // the editor had the focus to lose.
    ASSERT_TRUE(form.eEdit->hasFocus());
    form.eEdit->setText(QStringLiteral("Wells"));
    form.gTable->setFocus();
    // The editor may close only once pending events have run, so the stored value is checked after
    // them.
    processEvents();
    EXPECT_EQ(table->Description, QStringLiteral("Wells"));
    EXPECT_EQ(form.EditRow, -1);

    // Spin rows are bounded by their range.
    OpenRow(form.gTable, 19);
    ASSERT_TRUE(form.sEdit->isVisible());
    // The spin box cuts 250 down to its maximum at once, so Enter stores 100 and no message is
    // needed.
    form.sEdit->setValue(250);
    Enter(form.sEdit);
    EXPECT_EQ(table->Transparency, 100);
}

TEST_F(ProjectDefEditorTest, TransferRowsStartEmptyAndStoreOnlyAChange)
{
    TTableDef_ *roads = App.Definition.AddFreeTable(2, false, OleVariant::FromI4(1));
    // This name is in no list the application offers, as happens when a definition refers to a
    // transfer that is not loaded.
    roads->ColorTransfer = QStringLiteral("Gone");
    App.Definition.AddFreeTable(2, false, OleVariant::FromI4(2));
    TZnackyDBFF &form = Open();

    Select(QStringLiteral("L0001"));
    OpenRow(form.gTable, 10);
    ASSERT_TRUE(form.cbEdit->isVisible());
    // Three entries are the empty one plus "Heights" and "Soils".
    EXPECT_EQ(form.cbEdit->count(), 3);
    EXPECT_EQ(form.cbEdit->itemText(0), QString());
    EXPECT_EQ(form.cbEdit->currentIndex(), 0);
    // The combo stands on the empty entry because "Gone" cannot be shown. Storing that entry on
    // Enter would wipe the name, so only a changed choice may be written.
    Enter(form.cbEdit);
    EXPECT_EQ(form.SelectedTable()->ColorTransfer, QStringLiteral("Gone")) << "unchanged: nothing stored";
    // Leaves edit mode; until then the form would hold its selection and the next table could not
    // be chosen.
    form.acSave->trigger();

    Select(QStringLiteral("L0002"));
    OpenRow(form.gTable, 10);
    form.cbEdit->setCurrentIndex(2);
    Enter(form.cbEdit);
    EXPECT_EQ(form.SelectedTable()->ColorTransfer, QStringLiteral("Soils"));
    OpenRow(form.gTable, 17);
    EXPECT_EQ(form.cbEdit->itemText(1), QStringLiteral("Roads"));
    QTest::keyClick(form.cbEdit, Qt::Key_Escape);
}

TEST_F(ProjectDefEditorTest, EnterOnARowWhileBrowsingEntersEditModeFirst)
{
    App.Definition.AddDatabase(QStringLiteral("a.gpkg"));
    TZnackyDBFF &form = Open();
    Select(QStringLiteral("a.gpkg"));
    EXPECT_FALSE(form.Editing);
    // Here the key goes to the grid itself and not through OpenRow, so the grid's own handling of
    // Return is tested, including the step from browsing into edit mode.
    form.gDatabase->setFocus();
    form.gDatabase->FocusCell(1, 3);
    QTest::keyClick(form.gDatabase, Qt::Key_Return);
    EXPECT_TRUE(form.Editing);
    ASSERT_TRUE(form.eEdit->isVisible());
    form.eEdit->setText(QStringLiteral("Changed"));
    Enter(form.eEdit);
    // Takes back a value that was already stored in the working copy by Enter, so it shows that
    // the backup was made before the first change.
    form.acNoSave->trigger();
    EXPECT_TRUE(form.SelectedDatabase()->Description.isEmpty()) << "Don't save takes the change back";
    // F2 on a header row enters edit mode and opens nothing.
    form.gDatabase->FocusCell(1, 4);
    QTest::keyClick(form.gDatabase, Qt::Key_F2);
    EXPECT_TRUE(form.Editing);
    EXPECT_EQ(form.EditRow, -1);
}

TEST_F(ProjectDefEditorTest, PickersAndTheExpressionManagerStoreTheirChoice)
{
    const TDialogsCleared cleared;
    TTableDef_ *source = App.Definition.AddFreeTable(2, false, OleVariant::FromI4(1));
    source->QueryC = QStringLiteral("[A] > 1");
    TZnackyDBFF &form = Open();
    Select(QStringLiteral("L0001"));

    ModalScript script;
    // Waits for the next modal dialog and runs inside it. The handler must close the dialog
    // itself, or the double click further down would not return.
    script.form([](QDialog &picker) {
        EXPECT_EQ(picker.objectName(), QStringLiteral("ColSymF"));
        click(picker, "btCancel");
    });
    OpenRow(form.gTable, 7);
    // The form works on a copy, so source still carries the original colour and serves as the
    // value to compare with.
    EXPECT_EQ(form.SelectedTable()->Color, source->Color) << "cancelled";
    EXPECT_EQ(form.EditRow, -1) << "a picker opens no in-place editor";

    App.ExpressionAnswer = QStringLiteral("[B] = 2");
    App.ExpressionPicked = true;
    OpenRow(form.gTable, 9);
    ASSERT_TRUE(form.eEdit->isVisible());
    // Typed but not stored. The expression manager must be given the stored "[A] > 1", so this
    // text must not turn up in the recorded calls.
    form.eEdit->setText(QStringLiteral("typed"));
    QTest::mouseDClick(form.eEdit, Qt::LeftButton);
    EXPECT_EQ(App.ExpressionCalls, QStringList{QStringLiteral("[A] > 1")}) << "the stored value, not the typed one";
    // The choice only fills the editor. The item changes with the Enter that follows, so Escape
    // could still drop it.
    EXPECT_EQ(form.eEdit->text(), QStringLiteral("[B] = 2"));
    Enter(form.eEdit);
    EXPECT_EQ(form.SelectedTable()->QueryC, QStringLiteral("[B] = 2"));

    // The style rows wait for the style picker's module.
    EXPECT_FALSE(form.IsEditableRow(form.gTable, 37));
    // No picker is installed yet, so the row cannot be edited. The check has to come before the
    // handler is set below.
    qint32 picked = 0;
    TProjectDefDialogs::SelectStyleByDialog = [&picked](QWidget *, IZnackyDBFApplication *, qint32 &Style,
                                                        QString &File) {
        ++picked;
        Style = 9;
        File = QStringLiteral("/styles/other.tts");
        return true;
    };
    // One pick fills two fields: the style number and the library file are stored together, since
    // a number means nothing without its library.
    OpenRow(form.gTable, 38);
    // The lambda refers to the local counter, so it is removed as soon as it has done its work.
    TProjectDefDialogs::SelectStyleByDialog = nullptr;
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(form.SelectedTable()->DescrStyle, 9);
    EXPECT_EQ(form.SelectedTable()->DescrStyleLib, QStringLiteral("/styles/other.tts"));
}

// ---------------------------------------------------------------------------------------------------------------
// Edit mode, new and deleted items, checks

TEST_F(ProjectDefEditorTest, AbandonedNewItemsDisappearAndTheParentIsSelected)
{
    // The doubles answer at once and open no dialog, so the column commands can be triggered in
    // sequence without a script for modal dialogs.
    TColumnDialogDoubles doubles;
    TDatabaseDef_ *database = App.Definition.AddDatabase(QStringLiteral("a.gpkg"));
    TTableDef_ *roads = database->AddTable(2, false, OleVariant::FromString("Roads"));
    roads->Append(MakeColumn(QStringLiteral("ID"), 3, 4));
    database->AddTable(3, false, OleVariant::FromString("Lakes"));
    TZnackyDBFF &form = Open();

    // New databases belong to the root; with a table selected the command is off, as another test
    // checks.
    Select(QString());
    form.acNewDB->trigger();
    EXPECT_TRUE(form.Editing);
    EXPECT_TRUE(form.IsNewItem);
    EXPECT_FALSE(form.acReset->isEnabled());
    EXPECT_EQ(form.SelectedDatabase()->Name, Lang("caZDBFNewDatabase"));
    form.acNoSave->trigger();
    EXPECT_EQ(form.RootNode->childCount(), 1);
    EXPECT_TRUE(form.RootSelected());
    EXPECT_FALSE(form.Editing);

    // A table is selected, but the new text table becomes its neighbour under the same database.
    // That is why giving it up selects "a.gpkg" and not "Lakes".
    Select(QStringLiteral("Lakes"));
    form.acNewText->trigger();
    EXPECT_EQ(form.tvTree->currentItem()->text(0), Lang("caZDBFTableTexts"));
    EXPECT_EQ(form.pg->currentWidget(), form.tsText);
    EXPECT_EQ(form.gText->Row(), 2);
    form.acNoSave->trigger();
    EXPECT_EQ(form.tvTree->currentItem()->text(0), QStringLiteral("a.gpkg"));

    // A table without columns gets a new columns node, which Don't save takes away again.
    Select(QStringLiteral("Lakes"));
    form.acNewColumn->trigger();
    EXPECT_EQ(doubles.NewCalls, 1);
    // The new columns node holds just the column made by the double. As the node was created for
    // this edit, Don't save must remove the node and not leave an empty one.
    EXPECT_EQ(form.SelectedColumns()->Count(), 1);
    form.acNoSave->trigger();
    EXPECT_EQ(form.tvTree->currentItem()->text(0), QStringLiteral("Lakes"));
    EXPECT_EQ(form.tvTree->currentItem()->childCount(), 0);

    // A table with columns: Don't save brings the list back as it was.
    Select(QStringLiteral("Roads"));
    form.acNewColumn->trigger();
    // The existing ID and the new C2, the second call of the double in this test.
    EXPECT_EQ(form.SelectedColumns()->Count(), 2);
    EXPECT_EQ(form.lvCols->topLevelItemCount(), 2);
    form.acNoSave->trigger();
    // The node existed before the edit, so it stays and remains selected. The pointer is asserted
    // first because the next checks go through it.
    ASSERT_TRUE(form.SelectedColumns());
    EXPECT_EQ(form.SelectedColumns()->Count(), 1);
    EXPECT_EQ(form.SelectedColumns()->GetItem(0)->Name, QStringLiteral("ID"));
    EXPECT_EQ(form.lvCols->topLevelItemCount(), 1);

    // Reset on a columns node restores the list and stays in edit mode.
    form.acEdit->trigger();
    form.lvCols->setCurrentItem(form.lvCols->topLevelItem(0));
    form.acDelC->trigger();
    EXPECT_EQ(form.SelectedColumns()->Count(), 0);
    // Reset returns to the state at the start of the edit, which brings the deleted column back,
    // but unlike Don't save it does not end the edit.
    form.acReset->trigger();
    EXPECT_TRUE(form.Editing);
    EXPECT_EQ(form.SelectedColumns()->Count(), 1);
    // Has to be chosen again: the list was emptied and filled anew, and the edit command works on
    // the current entry.
    form.lvCols->setCurrentItem(form.lvCols->topLevelItem(0));
    form.acEditC->trigger();
    EXPECT_EQ(form.SelectedColumns()->GetItem(0)->Name, QStringLiteral("IDx"));
    form.acSave->trigger();
    EXPECT_FALSE(form.Editing);
}

TEST_F(ProjectDefEditorTest, WithoutTheColumnDialogItsCommandsAreOff)
{
    const TDialogsCleared cleared;
    App.Definition.AddFreeTable(2, false, OleVariant::FromI4(1))->Append(MakeColumn(QStringLiteral("ID"), 3, 4));
    TZnackyDBFF &form = Open();
    Select(QStringLiteral("L0001"));
    EXPECT_FALSE(form.acNewColumn->isEnabled());
    EXPECT_FALSE(form.acImportFromZDBF->isEnabled());
    EXPECT_FALSE(form.acReadStyleLib->isEnabled());
    EXPECT_TRUE(form.acNewPoint->isEnabled());
    EXPECT_FALSE(form.acNewDB->isEnabled());
    // Uses the English caption of the columns node directly, so it depends on that text in the
    // language files.
    Select(QStringLiteral("Columns"));
    form.acEdit->trigger();
    EXPECT_FALSE(form.acNewC->isEnabled());
    form.lvCols->setCurrentItem(form.lvCols->topLevelItem(0));
    // Deleting a column needs no dialog, so this command stays on while New and Edit are off.
    EXPECT_TRUE(form.acDelC->isEnabled());
    EXPECT_FALSE(form.acEditC->isEnabled());
    // Off because the form is in edit mode, when the tree may hold a change that is not saved.
    EXPECT_FALSE(form.acExportToXML->isEnabled());
    // The selection stays while editing.
    form.tvTree->setCurrentItem(form.RootNode);
    EXPECT_TRUE(form.SelectedColumns());
}

TEST_F(ProjectDefEditorTest, DeletingRemovesSubtreesAndTheRootAsksFirst)
{
    TDatabaseDef_ *database = App.Definition.AddDatabase(QStringLiteral("a.gpkg"));
    database->AddTable(2, false, OleVariant::FromString("Roads"))->Append(MakeColumn(QStringLiteral("ID"), 3, 4));
    App.Definition.AddFreeTable(1, false, OleVariant::FromI4(3));
    TZnackyDBFF &form = Open();

    Select(QStringLiteral("Roads"));
    form.acDelete->trigger();
    // After a deletion the parent becomes current, so the commands keep a valid item to work on.
    EXPECT_EQ(form.tvTree->currentItem()->text(0), QStringLiteral("a.gpkg"));
    EXPECT_EQ(form.tvTree->currentItem()->childCount(), 0);
    EXPECT_FALSE(FindNode(form.tvTree, Lang("caZDBFColumns")));

    ModalScript script;
    // The answer must be queued before the command is triggered, because the question is asked
    // within that call.
    script.answer(mrNo);
    Select(QString());
    form.acDelete->trigger();
    ASSERT_EQ(script.messages().size(), 1);
    const TMessageCall &question = script.messages().at(0);
    EXPECT_EQ(question.Text, Lang("msZDBFDeletaAllQuery"));
    EXPECT_EQ(question.Title, Lang("txWarning"));
    EXPECT_EQ(question.Buttons, int(mbYesNo));
    EXPECT_EQ(question.DefaultButton, int(mrNo));
    EXPECT_EQ(question.Icon, 48);
    // No leaves both children of the root, the database and the free table, in place.
    EXPECT_EQ(form.RootNode->childCount(), 2);
    script.answer(mrYes);
    form.acDelete->trigger();
    EXPECT_EQ(form.RootNode->childCount(), 0);
    form.acDelete->trigger();
    EXPECT_EQ(script.messages().size(), 2) << "an empty root asks nothing";
}

TEST_F(ProjectDefEditorTest, SaveRefusesDuplicatesOfOneKindGroup)
{
    App.Definition.AddFreeTable(2, false, OleVariant::FromString("Roads"));
    App.Definition.AddDatabase(QStringLiteral("Roads"));
    TZnackyDBFF &form = Open();
    ModalScript script;

    // Sets the name on the working item directly instead of through the grid, so only the check on
    // Save is under test. The switch to a text name comes first, as it can rewrite the name; the
    // assignment after it settles what Save sees.
    auto newTable = [&](QAction *Command, const QString &Name) {
        Select(QString());
        Command->trigger();
        form.SelectedTable()->SetNameIsNumber(false);
        form.SelectedTable()->Name = OleVariant::FromString(Name);
        form.acSave->trigger();
    };
    newTable(form.acNewLine, QStringLiteral("Roads"));
    ASSERT_EQ(script.messages().size(), 1);
    // The message gives the name in capitals, "ROADS" for "Roads".
    EXPECT_EQ(script.messages().at(0).Text, FormatMessage(Lang("msZDBFDuplicateTable"), {QStringLiteral("ROADS")}));
    EXPECT_EQ(script.messages().at(0).Icon, 16);
    EXPECT_TRUE(form.Editing);
    // The grid jumps to row 3, where the name stands, so the user can correct it at once.
    EXPECT_EQ(form.gTable->Row(), 3);
    // The refused table keeps the form in edit mode. It has to be given up before the next one can
    // be made.
    form.acNoSave->trigger();

    // A multi line table is a line table too; an area table of that name is another table.
    newTable(form.acNewArea, QStringLiteral("Roads"));
    EXPECT_EQ(script.messages().size(), 1);
    EXPECT_FALSE(form.Editing);
    EXPECT_EQ(form.tvTree->currentItem()->text(0), QStringLiteral("Roads"));

    Select(QString());
    form.acNewDB->trigger();
    // Differs from the existing database only in case and is still a duplicate. The line table
    // "Roads" plays no part, as tables and databases are compared separately.
    form.SelectedDatabase()->Name = QStringLiteral("roads");
    form.acSave->trigger();
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages().at(1).Text, FormatMessage(Lang("msZDBFDuplicateDatabase"), {QStringLiteral("ROADS")}));
    // A name of blanks counts as no name, which gives its own message and not the one for
    // duplicates.
    form.SelectedDatabase()->Name = QStringLiteral("  ");
    form.acSave->trigger();
    EXPECT_EQ(script.messages().at(2).Text, Lang("msZDBFDatabazeNoName"));
    form.SelectedDatabase()->Name = QStringLiteral("Rivers");
    form.acSave->trigger();
    EXPECT_FALSE(form.Editing);
    EXPECT_EQ(form.tvTree->currentItem()->text(0), QStringLiteral("Rivers"));
}

// Two columns of a table whose names differ only in case: Save of the table refuses them, naming the column.
TEST_F(ProjectDefEditorTest, SaveRefusesColumnsNamedAlikeWithoutRegardToCase)
{
    TTableDef_ *table = App.Definition.AddFreeTable(3, false, OleVariant::FromString("Parcels"));
    table->SetNameIsNumber(false);
    // The first and third names differ only in case. The message names the later one as it is
    // spelled, "area_m2", and does not turn it into capitals as the message for tables does.
    for (const char *name : {"AREA_M2", "PARC_NO", "area_m2"}) {
        auto column = std::make_unique<TColumnDef_>();
        column->Name = QLatin1String(name);
        column->Type = 3;
        column->Precision = 4;
        table->Append(std::move(column));
    }
    TZnackyDBFF &form = Open();
    ModalScript script;
    Select(QStringLiteral("Parcels"));
    // The edit is on the table and not on its columns node, so this shows that Save of a table
    // also checks the columns below it.
    form.acEdit->trigger();
    ASSERT_TRUE(form.Editing);
    form.acSave->trigger();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, FormatMessage(Lang("msZDBFDuplicateColumn"), {QStringLiteral("area_m2")}));
    EXPECT_TRUE(form.Editing);
}

TEST_F(ProjectDefEditorTest, TheColumnDialogRefusesANameItsTableHasWithoutRegardToCase)
{
    TTableDef_ *table = App.Definition.AddFreeTable(3, false, OleVariant::FromString("Parcels"));
    table->SetNameIsNumber(false);
    table->Append(MakeColumn(QStringLiteral("AREA_M2"), 3, 4));
    TZnackyDBFF &form = Open();
    Select(QStringLiteral("Parcels"));

    // A new column: the table's name in other case is refused, another name passes.
    ModalScript added([](QDialog &dialog) {
        setText(dialog, "cbColName", QStringLiteral("area_m2"));
        click(dialog, "btOK");
        // The refusal leaves the dialog open, so the user can correct the name. Only the second
        // OK, with a free name, closes it and lets the trigger below return.
        EXPECT_TRUE(dialog.isVisible());
        setText(dialog, "cbColName", QStringLiteral("AREA_M3"));
        click(dialog, "btOK");
    });
    form.acNewColumn->trigger();
    ASSERT_EQ(added.messages().size(), 1);
    EXPECT_EQ(added.messages().at(0).Text, FormatMessage(Lang("msZDBFDuplicateColumn"), {QStringLiteral("area_m2")}));
    // The refused attempt must leave no trace: the list holds the old column and the accepted one,
    // not three.
    ASSERT_EQ(form.SelectedColumns()->Count(), 2);
    EXPECT_EQ(form.SelectedColumns()->GetItem(1)->Name, QStringLiteral("AREA_M3"));

    // An edited column may keep its own name in other case, not take another's.
    ModalScript edited([](QDialog &dialog) {
        setText(dialog, "cbColName", QStringLiteral("Area_M3"));
        click(dialog, "btOK");
        EXPECT_TRUE(dialog.isVisible());
        // Column 0 is called "AREA_M2", so this is its own name in other case. The check must
        // leave out the edited column, or no column could change the case of its name.
        setText(dialog, "cbColName", QStringLiteral("Area_M2"));
        click(dialog, "btOK");
    });
    // The form is still in the edit begun by the new column, so the edit command works without
    // entering edit mode again.
    form.lvCols->setCurrentItem(form.lvCols->topLevelItem(0));
    form.acEditC->trigger();
    ASSERT_EQ(edited.messages().size(), 1);
    EXPECT_EQ(edited.messages().at(0).Text, FormatMessage(Lang("msZDBFDuplicateColumn"), {QStringLiteral("Area_M3")}));
    EXPECT_EQ(form.SelectedColumns()->GetItem(0)->Name, QStringLiteral("Area_M2"));
}

TEST_F(ProjectDefEditorTest, SortKeysOrderEveryLevel)
{
    TDatabaseDef_ *database = App.Definition.AddDatabase(QStringLiteral("b.gpkg"));
    database->AddTable(1, false, OleVariant::FromI4(9));
    database->AddTable(1, false, OleVariant::FromI4(10));
    App.Definition.AddDatabase(QStringLiteral("a.gpkg"));
    App.Definition.AddFreeTable(2, false, OleVariant::FromString("Lines"));
    App.Definition.AddFreeTable(1, false, OleVariant::FromString("Points"));
    App.Definition.AddFreeTable(1, true, OleVariant::FromString("Texts"));
    TZnackyDBFF &form = Open();

    // Sorts by kind: texts, points, lines and then the databases, which are ordered by name among
    // themselves. The same command also reaches the tables inside each database.
    form.acSort[0]->trigger();
    EXPECT_EQ(ChildTexts(form.RootNode),
              (QStringList{"Texts", "Points", "Lines", "a.gpkg", "b.gpkg"}));
    // Names are compared as texts, "10" against "9", and not by the built node names, where
    // "B0009" would come first.
    EXPECT_EQ(ChildTexts(FindNode(form.tvTree, "b.gpkg")), (QStringList{"B0010", "B0009"})) << "10 before 9 as text";
    // The second key is the exact reverse of the first, at the root level shown here.
    form.acSort[1]->trigger();
    EXPECT_EQ(ChildTexts(form.RootNode),
              (QStringList{"b.gpkg", "a.gpkg", "Lines", "Points", "Texts"}));
    // Orders the tables by name whatever their kind and puts the databases after them.
    form.acSort[4]->trigger();
    EXPECT_EQ(ChildTexts(form.RootNode),
              (QStringList{"Lines", "Points", "Texts", "a.gpkg", "b.gpkg"}));
    // The last slot has an action, but it is not offered to the user.
    EXPECT_FALSE(form.acSort[8]->isVisible());
}

// ---------------------------------------------------------------------------------------------------------------
// The creator, OK and Cancel

TEST_F(ProjectDefEditorTest, OkHandsTheCopyOverAndCancelKeepsTheDefinition)
{
    FillFullDefinition(App.Definition);
    const int items = App.Definition.Count();
    {
        // The script has to exist before the dialog is started, because the call further down runs
        // a modal loop and returns only when the handler has closed the form.
        ModalScript script([](QDialog &dialog) {
            auto &form = static_cast<TZnackyDBFF &>(dialog);
            form.tvTree->setCurrentItem(form.RootNode);
            form.acDelete->trigger(); // answered Yes below
            click(form, "btCancel");
        });
        // Queued after the handler was passed but before the dialog opens, which is early enough:
        // the handler runs only inside the call below.
        script.answer(mrYes);
        EXPECT_FALSE(EditProjectDefByDialog(nullptr, &App));
    }
    // The whole tree was deleted in the dialog, so an unchanged count proves that the form worked
    // on its own copy.
    EXPECT_EQ(App.Definition.Count(), items);
    EXPECT_EQ(App.Modified, 0);

    ModalScript script([](QDialog &dialog) {
        auto &form = static_cast<TZnackyDBFF &>(dialog);
        form.tvTree->setCurrentItem(FindNode(form.tvTree, "city.blk"));
        form.acEdit->trigger();
        form.SelectedDatabase()->Description = QStringLiteral("City");
        // Still in edit mode, so OK must do nothing. After Save the same button closes the form.
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible()) << "OK waits for Save";
        form.acSave->trigger();
        click(form, "btOK");
    });
    EXPECT_TRUE(EditProjectDefByDialog(nullptr, &App));
    EXPECT_EQ(App.Modified, 1);
    ASSERT_EQ(App.Definition.Count(), items);
    EXPECT_EQ(App.Definition.AsDatabaseDef(1)->Description, QStringLiteral("City"));
    EXPECT_EQ(App.Definition.AsDatabaseDef(1)->GetTable(0)->Count(), 4) << "columns handed over";
    // Free column definitions have to survive the way through the tree at their old place, here
    // the last one.
    ASSERT_TRUE(App.Definition.AsColumnDef(items - 1)) << "the free column definition is kept";
    EXPECT_EQ(App.Definition.AsColumnDef(items - 1)->Name, QStringLiteral("FREE"));

    // The same definition written out is the one read in.
    TProjectDef_ expected;
    FillFullDefinition(expected);
    expected.AsDatabaseDef(1)->Description = QStringLiteral("City");
    QDomDocument a, b;
    EXPECT_EQ(WriteDefinition(App.Definition, a).ownerDocument().toString(),
              WriteDefinition(expected, b).ownerDocument().toString());
}

TEST_F(ProjectDefEditorTest, EditByDialogAnswersOkAndCancel)
{
    // The definition calls its own application interface to open the editor. This host forwards
    // only that call to the real dialog; the other methods answer "not found" or do nothing.
    struct TEditorHost : IProjectDefApplication {
        TEditorTestApp *Editor = nullptr;
        bool FindDatabaseByCacheID(qint32, QString &) override { return false; }
        bool FindTableByCacheID(qint32, QString &, QString &) override { return false; }
        bool IndexOfCacheTableID(qint32, QString &, QString &) override { return false; }
        bool GetDatabaseTableNames(qint32, QStringList &) override { return false; }
        void ShowErrorMsg(const QString &, const QString &) override { }
        void MarkProjectModified() override { }
        QString ProjectTemplate() override { return {}; }
        bool EditProjectDef() override { return EditProjectDefByDialog(nullptr, Editor); }
    } host;
    host.Editor = &App;
    App.Definition.SetApplication(&host);
    ModalScript script([](QDialog &form) { click(form, "btOK"); });
    // Handlers are used in the order given: the first dialog is closed with OK, the second with
    // Cancel.
    script.form([](QDialog &form) { click(form, "btCancel"); });
    EXPECT_TRUE(App.Definition.EditByDialog());
    EXPECT_FALSE(App.Definition.EditByDialog());
    // The host is a local object and goes before the definition, which belongs to the fixture, so
    // the pointer to it must be taken out first.
    App.Definition.SetApplication(nullptr);
}

TEST_F(ProjectDefEditorTest, WindowPlacementComesBackFromTheRegistry)
{
    const QString key = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\WindowsPos\\ZnackyDBF");
    {
        TRegistry reg;
        // Removes what earlier runs stored, so the first opening shows the default size.
        reg.DeleteKey(key);
    }
    {
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(form.size(), QSize(858, 488));
            EXPECT_FALSE(form.isMaximized());
            form.resize(700, 400);
            click(form, "btCancel");
        });
        // The placement is written even when the form is left with Cancel, since it belongs to the
        // window and not to the edited data.
        EditProjectDefByDialog(nullptr, &App);
    }
    {
        TRegistry reg(true);
        ASSERT_TRUE(reg.OpenKeyReadOnly(key));
        EXPECT_FALSE(reg.ReadBool(QStringLiteral("WindowMaximized")));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("WindowWidth")), 700);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("WindowHeight")), 400);
        EXPECT_TRUE(reg.ValueExists(QStringLiteral("WindowLeft")));
        EXPECT_TRUE(reg.ValueExists(QStringLiteral("WindowTop")));
    }
    {
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(form.size(), QSize(700, 400));
            click(form, "btCancel");
        });
        EditProjectDefByDialog(nullptr, &App);
    }
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, false));
        // Only this value goes, while the stored size stays. The form then opens maximized, unlike
        // the first block, where the whole key is missing and it opens at its default size.
        reg.DeleteValue(QStringLiteral("WindowMaximized"));
        reg.CloseKey();
    }
    ModalScript script([](QDialog &form) {
        EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
        click(form, "btCancel");
    });
    EditProjectDefByDialog(nullptr, &App);
}

// ---------------------------------------------------------------------------------------------------------------
// The XML file

TEST_F(ProjectDefEditorTest, ExportWritesTheWorkingCopyAndLeavesTheDefinition)
{
    FillFullDefinition(App.Definition);
    const QString folder = TestTempFolder();
    // The user asks for ".txt", but the export replaces the ending, so the file to look for is
    // "defs.xml".
    const QString asked = QDir(folder).filePath(QStringLiteral("defs.txt"));
    const QString written = QDir(folder).filePath(QStringLiteral("defs.xml"));
    // A file left from an earlier run would bring up the overwrite question and disturb the check
    // that no message appears.
    QFile::remove(written);
    {
        ModalScript script([&](QDialog &dialog) {
            auto &form = static_cast<TZnackyDBFF &>(dialog);
            form.tvTree->setCurrentItem(FindNode(form.tvTree, "city.blk"));
            form.acDelete->trigger();
            form.acExportToXML->trigger();
            // The handler refers to the script that owns it. This works because it runs only when
            // the dialog opens, after the script has been built.
            EXPECT_EQ(script.fileDialogs().at(0).Filter, Lang("txZDBFExportToXMLFilter"));
            click(form, "btCancel");
        });
        script.file(asked);
        EditProjectDefByDialog(nullptr, &App);
        EXPECT_TRUE(script.messages().isEmpty());
    }
    EXPECT_TRUE(App.Definition.AsDatabaseDef(1)) << "Cancel after an export leaves the project's definition";
    EXPECT_EQ(App.Modified, 0);
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(file.readAll()));
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("Project"));
    const QDomElement def = doc.documentElement().firstChildElement(QStringLiteral("ProjectDef"));
    ASSERT_FALSE(def.isNull());
    TProjectDef_ back;
    ASSERT_TRUE(back.LoadFromXML(def, nullptr));
    // One item fewer, the deleted "city.blk". The file therefore holds the working copy from the
    // tree and not the project's definition.
    EXPECT_EQ(back.Count(), App.Definition.Count() - 1);

    // An existing ".xml" is overwritten only when the user says so.
    ModalScript script([&](QDialog &dialog) {
        auto &form = static_cast<TZnackyDBFF &>(dialog);
        form.acExportToXML->trigger();
        click(form, "btCancel");
    });
    script.file(asked).answer(mrNo);
    // Taken before the file is cut to 10 bytes. The short length serves as a mark: if the export
    // had written after the No, the size would no longer be 10, and the last check makes sure that
    // the full file was longer.
    const qint64 size = QFileInfo(written).size();
    QFile::resize(written, 10);
    EditProjectDefByDialog(nullptr, &App);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, FormatMessage(Lang("msZDBFOverwriteQuery"), {written}));
    EXPECT_EQ(QFileInfo(written).size(), 10);
    EXPECT_GT(size, 10);
}

TEST_F(ProjectDefEditorTest, ImportReadsTheFirstProjectDefOrReportsWhyNot)
{
    const QDir folder(TestTempFolder());
    // Writes the file anew and returns its full path, which the messages are later expected to
    // contain.
    auto write = [&](const char *Name, const QByteArray &Content) {
        const QString path = folder.filePath(QLatin1String(Name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Content);
        return path;
    };
    TProjectDef_ source;
    source.AddDatabase(QStringLiteral("imported.gpkg"));
    source.AddFreeTable(3, false, OleVariant::FromString("Fields"));
    QDomDocument doc;
    QDomElement project = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(project);
    // The definition sits one level deeper, in "Sections", behind an unrelated element. A search
    // limited to the direct children of the document element would miss it.
    project.appendChild(doc.createElement(QStringLiteral("Commands")));
    QDomElement nested = doc.createElement(QStringLiteral("Sections"));
    project.appendChild(nested);
    source.SaveToXML(nested, nullptr);
    const QString projectFile = write("whole.xml", doc.toByteArray());
    const QString noDef = write("nodef.xml", "<Project><Commands/></Project>");
    const QString truncated = write("cut.xml", "<Project>\n<ProjectDef>\n<TableDef Name=");
    const QString empty = write("empty.xml", "");
    // The length is given because the bytes include zeros; as a plain C string the content would
    // end at the first one.
    const QString binary = write("binary.xml", QByteArray("\x00\x01\xff\xfe<\x00", 6));

    // This one table marks the old tree. It also makes the tree not empty, so the import asks
    // before replacing it.
    App.Definition.AddFreeTable(1, false, OleVariant::FromI4(1));
    TZnackyDBFF &form = Open();
    ModalScript script;
    script.answer(mrNo);
    form.acImportFromXML->trigger();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, Lang("msZDBFImportFromXMLWarning"));
    EXPECT_EQ(script.messages().at(0).DefaultButton, int(mrNo));
    EXPECT_TRUE(script.fileDialogs().isEmpty()) << "No keeps the tree and asks for no file";

    // Each import needs both answers in this order: Yes to the warning, then the file. The failed
    // imports leave the tree filled, so the warning comes back every time.
    auto import = [&](const QString &Path) {
        script.answer(mrYes).file(Path);
        form.acImportFromXML->trigger();
    };
    import(noDef);
    ASSERT_EQ(App.Messages.size(), 1);
    EXPECT_EQ(App.Messages.at(0).Type, 16u);
    EXPECT_EQ(App.Messages.at(0).Caption, Lang("txError"));
    EXPECT_EQ(App.Messages.at(0).Text, FormatMessage(Lang("msZDBNoProjectDef"), {noDef}));
    EXPECT_EQ(ChildTexts(form.RootNode), QStringList{"B0001"});

    import(truncated);
    ASSERT_EQ(App.Messages.size(), 2);
    const QStringList lines = App.Messages.at(1).Text.split(QStringLiteral("\r\n"));
    // The lines are the reason, the source text, the line, the position in the line and the
    // position in the file, parted by CR LF.
    ASSERT_EQ(lines.size(), 5) << App.Messages.at(1).Text.toStdString();
    EXPECT_FALSE(lines.at(0).isEmpty());
    EXPECT_EQ(lines.at(1), QStringLiteral("srcText: <TableDef Name="));
    EXPECT_EQ(lines.at(2), QStringLiteral("line: 3"));
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("linePos: ")));
    EXPECT_TRUE(lines.at(4).startsWith(QStringLiteral("filePos:")));
    EXPECT_EQ(ChildTexts(form.RootNode), QStringList{"B0001"});

    // An empty file and one that is not text must each end in exactly one message, with the old
    // tree kept: the tree may be cleared only after the file has been read.
    for (const QString &bad : {empty, binary}) {
        const int before = App.Messages.size();
        import(bad);
        EXPECT_EQ(App.Messages.size(), before + 1) << bad.toStdString();
        EXPECT_EQ(ChildTexts(form.RootNode), QStringList{"B0001"}) << bad.toStdString();
    }

    import(projectFile);
    // The imported items replace the tree; "B0001" is gone and not merged with them.
    EXPECT_EQ(ChildTexts(form.RootNode), (QStringList{"imported.gpkg", "Fields"}));
    EXPECT_TRUE(form.RootSelected());
    EXPECT_EQ(App.Definition.Count(), 1) << "the project's definition changes only on OK";
}

TEST_F(ProjectDefEditorTest, LegacyImportAndStyleLibraryAddTheirTablesToTheTree)
{
    // Declared first and so destroyed last, it puts the real handlers back after this test's
    // locals are gone.
    const TDialogsCleared cleared;
    int imports = 0;
    // The handler adds its table through the form's AddTableNode, as an import dialog must: the
    // result goes into the tree and not directly into the project's definition.
    TProjectDefDialogs::ImportZDBFByDialog = [&imports](TZnackyDBFF *Editor, IZnackyDBFApplication *,
                                                        QTreeWidgetItem *Root) {
        ++imports;
        TTableDef_ table(2, false, OleVariant::FromI4(12));
        table.Append(MakeColumn(QStringLiteral("ID"), 3, 4));
        Editor->AddTableNode(table, Root);
        return true;
    };
    QList<int> read;
    // The chosen index is passed on to the reader below, which records it, so the check on "read"
    // proves that the two dialogs are connected.
    TProjectDefDialogs::SelectStyleLibByDialog = [](QWidget *, IZnackyDBFApplication *) { return 2; };
    TProjectDefDialogs::ReadStyleLibByDialog = [&read](TZnackyDBFF *Editor, IZnackyDBFApplication *, int Index,
                                                       QTreeWidgetItem *Root) {
        read << Index;
        Editor->AddTableNode(TTableDef_(1, true, OleVariant::FromI4(4)), Root);
        return true;
    };
    // Opened only after the handlers are in place, because they decide whether the commands are
    // enabled.
    TZnackyDBFF &form = Open();
    EXPECT_TRUE(form.acImportFromZDBF->isEnabled());
    EXPECT_TRUE(form.acReadStyleLib->isEnabled());
    form.acImportFromZDBF->trigger();
    form.acReadStyleLib->trigger();
    // The lambdas refer to the local counters, so they are taken out before the checks.
    TProjectDefDialogs::ImportZDBFByDialog = nullptr;
    TProjectDefDialogs::SelectStyleLibByDialog = nullptr;
    TProjectDefDialogs::ReadStyleLibByDialog = nullptr;
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(read, QList<int>{2});
    // Kind 2 with number 12 gives "L0012", the text table with number 4 gives "T0004", in the
    // order they were added.
    EXPECT_EQ(ChildTexts(form.RootNode), (QStringList{"L0012", "T0004"}));
    EXPECT_EQ(ChildTexts(form.RootNode->child(0)), QStringList{Lang("caZDBFColumns")});
    // Called directly in place of OK, it carries the tree into App.Definition. The counts after it
    // show that the column came along and that the text mark was kept.
    form.WriteBack();
    ASSERT_EQ(App.Definition.Count(), 2);
    EXPECT_EQ(App.Definition.AsTableDef(0)->Count(), 1);
    EXPECT_TRUE(App.Definition.AsTableDef(1)->Text);
}
