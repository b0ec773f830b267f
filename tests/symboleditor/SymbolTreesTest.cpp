// The symbol trees, the property panel with the symbol and cell rows, the symbol commands and the options dialog.
#include "support/EnglishTexts.h"
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "outside/uMRLanguageManager.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "symboleditor/mainwindow/fOptions.h"
#include "symboleditor/mainwindow/uOptions.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Layers.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "symbolmodel/uSymObjects8Lines.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The cell comes from the symbol's own CreateCell, so a line symbol yields the TLineCell_ that
// AddSolidLayer needs. Both bounds default to 0, which the scale rows show as a "none" text. The
// returned pointer is borrowed from Symbol.
TSymbolCell_ *AddCellWithScales(TSymbolItem_ *Symbol, qint32 MinScale = 0, qint32 MaxScale = 0)
{
    const qint32 index = Symbol->Add(Symbol->CreateCell());
    TSymbolCell_ *cell = Symbol->GetCell(index);
    cell->MinScale = MinScale;
    cell->MaxScale = MaxScale;
    return cell;
}

// A solid line layer of the given width in the cell's units.
void AddSolidLayer(TSymbolCell_ *Cell, float Width)
{
    // The cast checks at run time that the cell belongs to a line symbol. A failed ASSERT in a
    // void helper leaves just this helper, and the calling test runs on.
    auto *cell = dynamic_cast<TLineCell_ *>(Cell);
    ASSERT_NE(cell, nullptr);
    auto layer = cell->Layers->CreateLayer(1);
    // Layer kind 1 must give a TSolidLineLayer_, because this cast is unchecked. The width has to
    // be set before the move, which leaves the local pointer empty.
    static_cast<TSolidLineLayer_ *>(layer.get())->LineElement->Width = Width;
    cell->Layers->Add(std::move(layer));
}

// Fixture for the window tests. A test fills a local library and calls Open, which saves it and
// lets the window load the file. From then on the window works on its own objects, so expectations
// and changes must go through Form->Library(). Pointers into the local library never match node
// data or the property object.
class SymbolTrees : public testing::Test {
protected:
    QTemporaryDir Dir;
    // Null until Open runs, and it stays null in a test that works without the window, such as
    // OptionsLanguageListPreselection. TearDown therefore checks it first.
    std::unique_ptr<TMainF> Form;

    void SetUp() override
    {
        UseTestFormatSettings();
        processEvents();
        TRegistry reg;
        // Must happen before a window is created: header widths and option values are compared
        // with fixed numbers, and settings stored under this key by an earlier run would change
        // them.
        reg.DeleteKey(QStringLiteral("\\Software\\Mirel Software"));
        ASSERT_TRUE(Dir.isValid());
    }

    void TearDown() override
    {
        // Several tests leave the library changed. Clearing the flag first makes closing the
        // window the same for every test, whether or not something was edited.
        if (Form)
            Form->SetModified(false);
        Form.reset();
    }

    // The window showing Library, opened through the open command.
    void Open(TSymbolLibrary_ &Library)
    {
        const QString file = Dir.path() + QStringLiteral("/lib.sli");
        // SaveToFile reports success as 0. The file must exist before the open command runs, since
        // the scripted file dialog just hands over its name.
        ASSERT_EQ(Library.SaveToFile(file), 0);
        Form = std::make_unique<TMainF>();
        // The script has to be alive and hold the file name before the trigger, because the dialog
        // is answered while trigger() is still running. The check afterwards proves that loading
        // raised no message.
        ModalScript script;
        script.file(file);
        Form->acOpenLib->trigger();
        ASSERT_TRUE(script.messages().isEmpty());
    }

    TPropertyEditor &Grid() { return *Form->PropEditor(); }
    // Rows count from 0. For a symbol, row 0 is the Id and row 1 the description; for a cell, row
    // 0 is the size type, row 1 the minimum scale and row 2 the maximum scale.
    QString RowText(int Row) { return Grid().Items().GetItem(Row)->GetValueText(); }

    // Types Text into a row and commits it as Enter does; false when the value was refused.
    bool Type(int Row, const QString &Text)
    {
        // Selecting the row opens its editor, the text goes in as if typed, and EndPropEdit runs
        // the window's checks. After a refusal the editor stays open on that row, so a test must
        // correct the text or call Grid().EndEdit(false) before it goes on to something else.
        Grid().SelectItem(Row);
        Grid().SetEditText(Text, true, false);
        return Form->EndPropEdit();
    }

    void SelectLine(TUniTreeView *Tree, int Line)
    {
        Tree->GoToNode(Tree->Root()->GetVisibleNode(Line));
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Shared display conventions

TEST(PropRows, NumberAndPatternTexts)
{
    // The expected texts contain a comma for thousands and a point for decimals, so the format
    // settings must be fixed before any number is formatted.
    UseTestFormatSettings();
    struct TNumber {
        double Value;
        int Precision, Decimals;
        const char *Text;
    };
    // Precision counts significant digits, Decimals the places after the point. 12345 has five
    // digits before the point, which do not fit a precision of 4, so it turns to exponent form and
    // 1.2345 rounds to 1.235E+04. 99.96 does fit, and rounding to one place carries it to 100.0.
    const TNumber numbers[] = {
        {1001, 10, 0, "1,001"},       {25000, 15, 0, "25,000"},     {-5, 10, 0, "-5"},
        {1.5, 15, 3, "1.500"},        {1234567.25, 15, 3, "1,234,567.250"},
        {12345, 4, 1, "1.235E+04"},   {30.000001, 4, 1, "30.0"},    {99.96, 4, 1, "100.0"},
    };
    for (const TNumber &n : numbers)
        EXPECT_EQ(PropNumberText(n.Value, n.Precision, n.Decimals), QLatin1String(n.Text)) << n.Value;

    EXPECT_EQ(DashPatternText({2, 1, 0.5, 1}), "[2.000; 1.000] [0.500; 1.000] ");
    // Values are taken in pairs of dash and gap. With three values the last one has no partner, so
    // its bracket stays open in the text.
    EXPECT_EQ(DashPatternText({4, 2, 1}), "[4.000; 2.000] [1.000; ");
    // Compound values are fractions of the width shown as percent. 0.3f is slightly more than 0.3,
    // giving about 30.000001, and the single decimal place turns that into 30.0.
    EXPECT_EQ(CompoundPatternText({0, 0.3f, 0.7f, 1}), "[0.0-30.0%] [70.0-100.0%] ");
    EXPECT_EQ(DashPatternText({}), "");

    // Just a positive scale gets the "1:" form; 0 and negative values give the caller's text
    // instead.
    EXPECT_EQ(CellScaleText(25000, "none"), "1:25,000");
    EXPECT_EQ(CellScaleText(0, "none"), "none");
    EXPECT_EQ(CellScaleText(-3, "none"), "none");
    EXPECT_EQ(PropColorText(0xFF0000FFu), "#FF0000FF");
}

// Uses a bare grid without the main window. The Add functions return the row index, which is how
// the rows are found again after EndUpdate.
TEST(PropRows, SharedRowShapes)
{
    TPropertyEditor grid;
    grid.BeginUpdate();
    const int colour = AddPropColorRow(grid, "Colour", 0xFF0000FFu);
    // No language manager is passed, so the row shows the text key itself. The picture rows below
    // work the same way for their "no image" text.
    const int flag = AddPropColorFlagRow(grid, nullptr, 2);
    const int picture = AddPropPictureRow(grid, nullptr, 5, true);
    const int empty = AddPropPictureRow(grid, nullptr, 5, false);
    grid.EndUpdate();
    const TPropertyItem *row = grid.Items().GetItem(colour);
    EXPECT_EQ(row->GetValueText(), "#FF0000FF");
    EXPECT_TRUE(row->HasButton);
    // One image for four rows: the colour row adds its sample to the grid's image list, while a
    // picture row shows a text and leaves the list alone.
    ASSERT_EQ(grid.Images().Count(), 1);
    EXPECT_EQ(row->ImageIndex, 0);
    EXPECT_EQ(grid.Items().GetItem(flag)->GetValueText(), "caSymColorFlag2");
    EXPECT_EQ(grid.Items().GetItem(picture)->GetValueText(), "<PNG>");
    EXPECT_TRUE(grid.Items().GetItem(picture)->ReadOnly);
    EXPECT_EQ(grid.Items().GetItem(empty)->GetValueText(), "caGlyEditPointNoImage");

    // Chosen texts back to values, ignoring case; an unknown text is the last flag.
    struct TFlag {
        const char *Text;
        int Flag;
    };
    // The fallback is also 3, so "anything" and "caSymColorFlag3" give the same result. The
    // upper-case spelling of flag 1 is the case that proves matching without regard to case.
    for (const TFlag &f : {TFlag{"caSymColorFlag0", 0}, TFlag{"CASYMCOLORFLAG1", 1}, TFlag{"caSymColorFlag2", 2},
                           TFlag{"caSymColorFlag3", 3}, TFlag{"anything", 3}})
        EXPECT_EQ(ColorFlagFromText(nullptr, QLatin1String(f.Text)), f.Flag) << f.Text;
}

TEST_F(SymbolTrees, NumberChecksGiveTheirMessages)
{
    TSymbolLibrary_ lib;
    Open(lib);
    struct TInt {
        const char *Text;
        bool Ok;
        qint32 Value;
    };
    // The prefixes $, # and 0x mark hexadecimal: $3F2 is 3*256 + 15*16 + 2 = 1010. Hexadecimal may
    // fill all 32 bits, so #ff0000ff is stored as the negative number with the same bits,
    // -16776961. What counts is the value and not the number of digits: #100000000 needs a 33rd
    // bit and is refused, while #00000000FF is 255.
    const TInt ints[] = {{"12", true, 12},           {"$3F2", true, 1010},  {"#ff0000ff", true, qint32(0xFF0000FFu)},
                         {"0x10", true, 16},         {"abc", false, 0},     {"", false, 0},
                         {"4294967296", false, 0},   {"#100000000", false, 0}, {"#00000000FF", true, 255}};
    for (const TInt &c : ints) {
        // A new script for each text, so the message count belongs to that text alone.
        ModalScript script;
        qint32 value = -1;
        EXPECT_EQ(Form->CheckInteger(QLatin1String(c.Text), value), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(value, c.Value) << c.Text;
            EXPECT_TRUE(script.messages().isEmpty());
        } else {
            ASSERT_EQ(script.messages().size(), 1) << c.Text;
            EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msBadIntegerValue", {QLatin1String(c.Text)}));
            EXPECT_EQ(script.messages().at(0).Icon, 16);
        }
    }
    // One script covers both calls, so a size of 1 also proves that the valid "1.5" raised no
    // message.
    ModalScript script;
    double number = 0;
    EXPECT_TRUE(Form->CheckNumber("1.5", number));
    EXPECT_DOUBLE_EQ(number, 1.5);
    EXPECT_FALSE(Form->CheckNumber("x1", number));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msBadNumberValue", {"x1"}));

    // The status bar shows the long hint after two blanks, and nothing for an empty hint.
    Form->AppHint("Short|Long text");
    EXPECT_EQ(Form->sBar->currentMessage(), "  Long text");
    Form->AppHint("");
    EXPECT_EQ(Form->sBar->currentMessage(), "");
    // A status tip has no "|" part and is shown whole, with the same two blanks in front.
    // sendEvent delivers at once, so the bar can be read on the next line.
    QStatusTipEvent tip("Saves the library");
    QApplication::sendEvent(Form.get(), &tip);
    EXPECT_EQ(Form->sBar->currentMessage(), "  Saves the library");
}

// The two formatters choose by the class of the layer: dashes from a dash layer, bands from a
// compound layer. The layers are never added to the cell; the test owns them, and being declared
// after the cell they are destroyed before it.
TEST_F(SymbolTrees, PatternTextsOfLayersByClass)
{
    TSymbolLibrary_ lib;
    Open(lib);
    TLineCell_ cell(nullptr);
    auto dash = cell.Layers->CreateLayer(2);
    static_cast<TCustomDashLineLayer_ *>(dash.get())->LineElement->Dash = {2, 1, 0.5f, 1};
    auto compound = cell.Layers->CreateLayer(257);
    static_cast<TCompoundSolidLineLayer_ *>(compound.get())->LineElement->Compound = {0, 0.3f, 0.7f, 1};
    auto solid = cell.Layers->CreateLayer(1);
    // Starts with other content to show that the formatters replace the text and do not append to
    // it.
    QString text = "x";
    Form->FormatDashPattern(dash.get(), text);
    EXPECT_EQ(text, "[2.000; 1.000] [0.500; 1.000] ");
    Form->FormatCompound(compound.get(), text);
    EXPECT_EQ(text, "[0.0-30.0%] [70.0-100.0%] ");
    // The text still holds the compound bands from the call before, so an empty result proves that
    // a layer of the wrong class clears it.
    Form->FormatDashPattern(solid.get(), text);
    EXPECT_EQ(text, "");
    Form->FormatCompound(dash.get(), text);
    EXPECT_EQ(text, "");
}

// ---------------------------------------------------------------------------------------------------------------
// Trees

TEST_F(SymbolTrees, FillShowsSymbolsAndCellsAndSelectsTheFirstLine)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Points->AddNewSymbol("Tree", 1001, index);
    AddCellWithScales(lib.Points->GetSymbol(0));
    AddCellWithScales(lib.Points->GetSymbol(0), 5000, 25000);
    lib.Lines->AddNewSymbol("Road", 2001, index);
    Open(lib);

    TNodePoint *root = Form->tvPoints->Root();
    ASSERT_EQ(root->Count(), 1);
    EXPECT_EQ(root->GetChild(0)->Name, "Tree");
    ASSERT_EQ(root->GetChild(0)->Count(), 2);
    // Cell lines are named by their index from 0, whereas the caption of the selected object
    // counts from 1: the cell named "1" appears there as "[2]".
    EXPECT_EQ(root->GetChild(0)->GetChild(1)->Name, "1");
    EXPECT_EQ(root->GetChild(0)->GetChild(1)->Data, lib.Points->GetSymbol(0) ? Form->Library()->Points->GetSymbol(0)->GetCell(1) : nullptr);
    EXPECT_EQ(Form->tvPoints->GetFocusedNode(), root->GetChild(0));
    EXPECT_EQ(Form->tvAreas->GetFocusedNode(), nullptr); // an empty list has no current line
    // The point list shows its current symbol in the grid.
    EXPECT_EQ(Form->PropObject().Symbol(), Form->Library()->Points->GetSymbol(0));
    EXPECT_EQ(RowText(0), "1,001");
    EXPECT_EQ(RowText(1), "Tree");
    // Each symbol and cell got a thumbnail of its own.
    EXPECT_EQ(Form->PointImages().Count(), 3);
    EXPECT_EQ(Form->PointImages().Width(), 48);

    // Selecting a cell line shows the cell rows; the caption names the cell.
    root->GetChild(0)->SetExpanded(true);
    SelectLine(Form->tvPoints, 2);
    ASSERT_NE(Form->PropObject().Cell(), nullptr);
    EXPECT_EQ(Grid().Items().GetListItem(0)->GetValueText(), EnglishText("caSLPoEditKind0"));
    EXPECT_EQ(RowText(1), "5,000");
    EXPECT_EQ(RowText(2), "25,000");
    EXPECT_EQ(Form->paSelectedObject->text(), EnglishText("txPoint") + ":1001 [2]");
    // Commands follow the kind of the current line: on a cell line the cell can be edited, but the
    // symbol delete command is off.
    EXPECT_TRUE(Form->acCellEdit->isEnabled());
    EXPECT_FALSE(Form->acDeleteSymbol->isEnabled());
}

TEST_F(SymbolTrees, HeaderSectionsAndTheDoubleClickOfThePointTree)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Points->AddNewSymbol("A", 1, index);
    AddCellWithScales(lib.Points->GetSymbol(0));
    lib.Lines->AddNewSymbol("L", 1, index);
    AddCellWithScales(lib.Lines->GetSymbol(0));
    Open(lib);
    // The widths are shared by the three headers, but the point header has six sections and the
    // others seven, so the last width is checked for lines and areas alone.
    const int widths[] = {32, 20, 20, 70, 100, 100, 75};
    for (int i = 0; i < 7; ++i) {
        if (i < 6) {
            EXPECT_EQ(Form->hcPoints->sectionSize(i), widths[i]) << i;
        }
        EXPECT_EQ(Form->hcLines->sectionSize(i), widths[i]) << i;
        EXPECT_EQ(Form->hcAreas->sectionSize(i), widths[i]) << i;
    }
    EXPECT_EQ(Form->hcPoints->count(), 6);
    EXPECT_EQ(Form->hcPoints->sectionResizeMode(1), QHeaderView::Fixed);
    // Dragging below a section's minimum stops at the minimum.
    Form->hcLines->resizeSection(4, 10);
    EXPECT_EQ(Form->hcLines->sectionSize(4), 50);

    // Counts how often the edit command fires. The handler is called directly with the tree, so it
    // must decide from the current line: after opening that is the symbol, where nothing may fire,
    // and then the cell, where it fires once.
    int edits = 0;
    QObject::connect(Form->acCellEdit, &QAction::triggered, [&edits]() { ++edits; });
    TUniTreeView *points = Form->tvPoints;
    ASSERT_TRUE(bool(points->OnDblClick));
    points->OnDblClick(points); // on the symbol line
    EXPECT_EQ(edits, 0);
    points->Root()->GetChild(0)->SetExpanded(true);
    points->GoToNode(points->Root()->GetChild(0)->GetChild(0));
    points->OnDblClick(points);
    EXPECT_EQ(edits, 1);
    EXPECT_FALSE(bool(Form->tvLines->OnDblClick));
}

// A large library opens at the cost of a page: thumbnails of symbols further down are drawn when their lines are
// first painted, into images of their own.
TEST_F(SymbolTrees, ThumbnailsFurtherDownAreDrawnWhenTheyComeIntoView)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    // Every symbol has one cell, so drawing everything at the open would take 600 images. The
    // limit of 100 below leaves room for a page of lines but not for the whole library.
    for (int n = 0; n < 300; ++n) {
        lib.Points->AddNewSymbol(QStringLiteral("P%1").arg(n), n + 1, index);
        AddCellWithScales(lib.Points->GetSymbol(index));
    }
    Open(lib);
    // The size is set before the window is shown because the visible height decides how many
    // thumbnails are drawn.
    Form->resize(870, 640);
    Form->show();
    TSymbolList_ &points = *Form->Library()->Points;
    EXPECT_LT(Form->PointImages().Count(), 100);
    TSymbolItem_ *far = points.GetSymbol(250);
    EXPECT_EQ(far->PreviewInvalid, 1);
    // Image numbers on symbols and cells start at 1, so 0 or less means that none has been
    // assigned yet.
    EXPECT_LE(far->PreviewImage, 0);
    Form->tvPoints->SetFirstLine(250);
    // Grabbing paints the viewport straight away, and that painting is what draws the missing
    // thumbnail. Without it the checks below would depend on when the next paint event arrives.
    Form->tvPoints->viewport()->grab();
    EXPECT_EQ(far->PreviewInvalid, 0);
    ASSERT_GT(far->PreviewImage, 0);
    // Its own image, not one of the symbols drawn at the open.
    for (int i = 0; i < 24; ++i)
        EXPECT_NE(points.GetSymbol(i)->PreviewImage, far->PreviewImage) << i;
    EXPECT_GT(points.GetSymbol(0)->PreviewImage, 0);
}

TEST_F(SymbolTrees, SymbolThumbnailNeedsAFittingOrDefaultCell)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Lines->AddNewSymbol("Unfit", 1, index);
    TSymbolItem_ *symbol = lib.Lines->GetSymbol(0);
    // Neither range fits the scale of the thumbnails, so the image after opening can come from
    // nothing but the default cell.
    AddCellWithScales(symbol, 100, 200);
    AddCellWithScales(symbol, 300, 400);
    Open(lib);
    TSymbolItem_ *shown = Form->Library()->Lines->GetSymbol(0);
    EXPECT_GT(shown->PreviewImage, 0); // the default cell
    // Both flags are cleared, so it does not matter which cell was the default. With no fitting
    // and no default cell the symbol loses its image and its number goes back to 0, while each
    // cell keeps its own thumbnail.
    for (int i = 0; i < 2; ++i)
        shown->GetCell(i)->Default = false;
    Form->UpdateLineThumb(shown);
    EXPECT_EQ(shown->PreviewImage, 0);
    EXPECT_GT(shown->GetCell(0)->PreviewImage, 0);
    EXPECT_GT(shown->GetCell(1)->PreviewImage, 0);
}

TEST_F(SymbolTrees, CellThumbnailFollowsTheViewValueOfItsSizeType)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Lines->AddNewSymbol("Paper", 1, index);
    lib.Lines->AddNewSymbol("Terrain", 2, index);
    TSymbolCell_ *paper = AddCellWithScales(lib.Lines->GetSymbol(0));
    AddSolidLayer(paper, 0.5f);
    TSymbolCell_ *terrain = AddCellWithScales(lib.Lines->GetSymbol(1));
    // Size type 1 measures the cell in the terrain; the other cell keeps the type it was created
    // with, measured on paper.
    terrain->SizeType = 1;
    AddSolidLayer(terrain, 2.0f);
    Open(lib);
    TSymbolCell_ *cells[2] = {Form->Library()->Lines->GetSymbol(0)->GetCell(0),
                              Form->Library()->Lines->GetSymbol(1)->GetCell(0)};
    const auto thumb = [this](TSymbolCell_ *Cell) {
        Form->UpdateLineCellThumb(Cell);
        // PreviewImage counts from 1 and the image list from 0, hence the subtraction.
        return Form->LineImages().Image(Cell->PreviewImage - 1);
    };
    const QImage before[2] = {thumb(cells[0]), thumb(cells[1])};
    TGLROptions_ &o = *Form->Options();
    o.SetLineThumbScale(o.LineThumbScale() / 4);
    EXPECT_EQ(thumb(cells[0]), before[0]); // millimetres on paper: the scale does not matter
    EXPECT_NE(thumb(cells[1]), before[1]);
    // The scale must return to its exact first value before the zoom changes, because before[1]
    // was drawn with it and the last check compares against that picture.
    o.SetLineThumbScale(o.LineThumbScale() * 4);
    o.SetLineThumbZoom(o.LineThumbZoom() * 4);
    EXPECT_NE(thumb(cells[0]), before[0]);
    EXPECT_EQ(thumb(cells[1]), before[1]); // metres in the terrain: the zoom does not matter
}

TEST_F(SymbolTrees, RefusedTabChangeKeepsTheTabAndTheRow)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Points->AddNewSymbol("A", 1001, index);
    Open(lib);
    // Must outlive the refused entry and the refused tab change, since both may raise a message
    // that has to be answered.
    ModalScript script;
    EXPECT_FALSE(Type(0, "abc"));
    Form->tsSymbols->setCurrentIndex(1);
    EXPECT_EQ(Form->tsSymbols->currentIndex(), 0);
    EXPECT_EQ(Form->pgLib->currentIndex(), 0);
    EXPECT_EQ(Grid().EditIndex(), 0);
    Grid().EndEdit(false); // Escape
    // With the edit cancelled the tab change goes through. The area list is empty, so there is no
    // current object and the grid has no rows left.
    Form->tsSymbols->setCurrentIndex(2);
    EXPECT_EQ(Form->pgLib->currentIndex(), 2);
    EXPECT_EQ(Form->PropObject().IsNull(), true);
    EXPECT_EQ(Grid().Items().Count(), 0);
    EXPECT_EQ(Form->paSelectedObject->text(), EnglishText("caSLPoEditNone"));
    EXPECT_TRUE(Form->paHeader->text().startsWith("  "));
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol rows

TEST_F(SymbolTrees, IdentifierRowChecksAndStores)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Points->AddNewSymbol("A", 1001, index);
    lib.Points->AddNewSymbol("B", 1002, index);
    lib.Lines->AddNewSymbol("L", 2001, index);
    Open(lib);
    TSymbolItem_ *a = Form->Library()->Points->GetSymbol(0);
    struct TCase {
        const char *Typed;
        bool Accepted;
        qint32 Id;
        const char *Shown;
        const char *MessageKey;
    };
    // The cases build on each other. Id is the stored value after the attempt, so once -5 is
    // accepted every refused text must leave -5 in place. 1002 is refused because symbol B of the
    // same list has it; $1FFFFFFFF needs 33 bits.
    const TCase cases[] = {
        {"$3F2", true, 1010, "1,010", nullptr},
        {"-5", true, -5, "-5", nullptr},
        {"1002", false, -5, nullptr, "msGLRDuplicateID"},
        {"abc", false, -5, nullptr, "msBadIntegerValue"},
        {"", false, -5, nullptr, "msBadIntegerValue"},
        {"99999999999", false, -5, nullptr, "msBadIntegerValue"},
        {"$1FFFFFFFF", false, -5, nullptr, "msBadIntegerValue"},
        {"$3FZ", false, -5, nullptr, "msBadIntegerValue"},
    };
    for (const TCase &c : cases) {
        ModalScript script;
        // Cleared for each case, so that the flag tells whether this one entry changed the
        // library.
        Form->SetModified(false);
        EXPECT_EQ(Type(0, c.Typed), c.Accepted) << c.Typed;
        EXPECT_EQ(a->Id, c.Id) << c.Typed;
        EXPECT_EQ(Form->Modified(), c.Accepted) << c.Typed;
        if (c.Accepted) {
            EXPECT_TRUE(script.messages().isEmpty()) << c.Typed;
            EXPECT_EQ(RowText(0), QLatin1String(c.Shown));
        } else {
            ASSERT_EQ(script.messages().size(), 1) << c.Typed;
            EXPECT_EQ(script.messages().at(0).Text, EnglishMessage(c.MessageKey, {c.Typed}));
            EXPECT_EQ(Grid().EditIndex(), 0) << c.Typed; // the row stays open with the typed text
            EXPECT_EQ(Grid().Editor()->Text(), QLatin1String(c.Typed));
            // Drops the refused text; otherwise it would still be pending when the next case
            // selects the row.
            Grid().EndEdit(false);
        }
    }

    // The same Id in a line symbol is accepted.
    Form->tsSymbols->setCurrentIndex(1);
    ASSERT_NE(Form->PropObject().Symbol(), nullptr);
    EXPECT_TRUE(Type(0, "1002"));
    EXPECT_EQ(Form->Library()->Lines->GetSymbol(0)->Id, 1002);
    // The description row stores the text as typed, also an empty one.
    EXPECT_TRUE(Type(1, ""));
    EXPECT_EQ(Form->Library()->Lines->GetSymbol(0)->Description, "");
}

TEST_F(SymbolTrees, RefusedValueBlocksCommandsAndLineMovesUntilFixed)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Points->AddNewSymbol("A", 1001, index);
    lib.Points->AddNewSymbol("B", 1002, index);
    Open(lib);
    ModalScript script;
    EXPECT_FALSE(Type(0, "1002"));
    const int messages = script.messages().size();
    // The command first tries to commit the open row. The duplicate Id is refused again, so no
    // symbol is added.
    Form->acNewSymbol->trigger();
    EXPECT_EQ(Form->Library()->Points->Count(), 2);
    SelectLine(Form->tvPoints, 1);
    EXPECT_EQ(Form->tvPoints->GetFocusedNode(), Form->tvPoints->Root()->GetChild(0));
    EXPECT_EQ(Grid().EditIndex(), 0);
    EXPECT_GT(script.messages().size(), messages); // each attempt offers the text again
    // Fixed: the commands run again.
    Grid().SetEditText("1003", true, false);
    Form->acNewSymbol->trigger();
    EXPECT_EQ(Form->Library()->Points->GetSymbol(0)->Id, 1003);
    EXPECT_EQ(Form->Library()->Points->Count(), 3);
}

// ---------------------------------------------------------------------------------------------------------------
// Cell rows

TEST_F(SymbolTrees, CellRowsCheckScalesAndSizeType)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Points->AddNewSymbol("A", 1001, index);
    AddCellWithScales(lib.Points->GetSymbol(0), 0, 5000);
    Open(lib);
    Form->tvPoints->Root()->GetChild(0)->SetExpanded(true);
    SelectLine(Form->tvPoints, 1);
    TSymbolCell_ *cell = Form->PropObject().Cell();
    ASSERT_NE(cell, nullptr);

    ModalScript script;
    EXPECT_FALSE(Type(1, "-1"));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msBadNonNegativeNumberValue", {"-1"}));
    EXPECT_EQ(cell->MinScale, 0);
    Grid().EndEdit(false);
    // 3000000000 is above 2147483647, the largest value of a qint32, so the stored maximum stays
    // at 5000.
    EXPECT_FALSE(Type(2, "3000000000"));
    EXPECT_EQ(cell->MaxScale, 5000);
    Grid().EndEdit(false);
    // A minimum above the maximum is accepted.
    EXPECT_TRUE(Type(1, "10000"));
    EXPECT_EQ(cell->MinScale, 10000);
    EXPECT_EQ(RowText(1), "10,000");

    // Choosing the size type already selected changes nothing.
    Form->SetModified(false);
    Grid().SelectItem(0);
    Grid().Editor()->Combo()->setCurrentIndex(0);
    EXPECT_TRUE(Form->EndPropEdit());
    EXPECT_FALSE(Form->Modified());
    Grid().SelectItem(0);
    Grid().Editor()->Combo()->setCurrentIndex(1);
    EXPECT_TRUE(Form->EndPropEdit());
    EXPECT_EQ(cell->SizeType, 1);
    EXPECT_TRUE(Form->Modified());
    // A change to a cell marks the thumbnail of its symbol as out of date too, because the
    // symbol's picture is drawn from a cell.
    EXPECT_EQ(cell->Owner->PreviewInvalid, 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol commands

TEST_F(SymbolTrees, NewSymbolTakesTheNextFreeIdAndOpensTheDescription)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    // The higher Id comes first on purpose: the next one must be the maximum plus one, 1006 + 1 =
    // 1007. Counting from the last symbol would give 1006, which is taken.
    lib.Lines->AddNewSymbol("x", 1006, index);
    lib.Lines->AddNewSymbol("y", 1005, index);
    Open(lib);
    Form->acNewSymbol->trigger();
    ASSERT_EQ(Form->Library()->Points->Count(), 1);
    // Numbering belongs to each list: the point list is empty and starts at 1001, although line
    // symbols already use higher Ids.
    EXPECT_EQ(Form->Library()->Points->GetSymbol(0)->Id, 1001);
    EXPECT_EQ(RowText(0), "1,001");
    // Row 1 is the description, already open for typing after the command.
    EXPECT_EQ(Grid().EditIndex(), 1);
    EXPECT_TRUE(Form->Modified());
    EXPECT_EQ(Form->tvPoints->GetFocusedNode()->Data, Form->Library()->Points->GetSymbol(0));

    Form->tsSymbols->setCurrentIndex(1);
    Form->acNewSymbol->trigger();
    ASSERT_EQ(Form->Library()->Lines->Count(), 3);
    EXPECT_EQ(Form->Library()->Lines->GetSymbol(2)->Id, 1007);
    EXPECT_EQ(Form->tvLines->Root()->Count(), 3);
}

TEST_F(SymbolTrees, DuplicateLandsAtTheEndAndDeleteRemovesTheLine)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Areas->AddNewSymbol("First", 10, index);
    AddCellWithScales(lib.Areas->GetSymbol(0), 0, 1000);
    lib.Areas->AddNewSymbol("Second", 20, index);
    Open(lib);
    Form->tsSymbols->setCurrentIndex(2);
    ASSERT_EQ(Form->PropObject().Symbol(), Form->Library()->Areas->GetSymbol(0));
    Form->SetModified(false);
    Form->acDuplicateSymbol->trigger();
    TSymbolList_ &areas = *Form->Library()->Areas;
    ASSERT_EQ(areas.Count(), 3);
    TSymbolItem_ *copy = areas.GetSymbol(2);
    // The copy cannot keep Id 10, as Ids are unique within a list; it gets the highest one plus
    // one, 20 + 1 = 21.
    EXPECT_EQ(copy->Id, 21);
    EXPECT_EQ(copy->Description, "First");
    ASSERT_EQ(copy->Count(), 1);
    EXPECT_EQ(copy->GetCell(0)->MaxScale, 1000);
    // The copied cell must point back to the copy and have an image number of its own. Sharing
    // either with the source would make a later redraw of one symbol affect the other.
    EXPECT_EQ(copy->GetCell(0)->Owner, copy);
    EXPECT_NE(copy->GetCell(0)->PreviewImage, areas.GetSymbol(0)->GetCell(0)->PreviewImage);
    EXPECT_EQ(Form->PropObject().Symbol(), copy);
    EXPECT_TRUE(Form->Modified());

    // Deletes the current symbol, which is the copy. The copy pointer must not be used after this
    // line, so the checks go through the list and the tree.
    Form->acDeleteSymbol->trigger();
    EXPECT_EQ(areas.Count(), 2);
    EXPECT_EQ(Form->tvAreas->Root()->Count(), 2);
    const TNodePoint *current = Form->tvAreas->GetFocusedNode();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(Form->PropObject().Symbol(), current->Data);
}

TEST_F(SymbolTrees, SortKeepsTheCurrentCellAndTheExpandedSymbols)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    for (qint32 id : {30, 10, 20}) {
        lib.Points->AddNewSymbol(QString::number(id), id, index);
        AddCellWithScales(lib.Points->GetSymbol(index));
        AddCellWithScales(lib.Points->GetSymbol(index));
    }
    Open(lib);
    TNodePoint *root = Form->tvPoints->Root();
    root->GetChild(1)->SetExpanded(true); // 10
    // Sorting moves the symbols without recreating them, so this pointer identifies the cell
    // before and after both sorts.
    TSymbolCell_ *target = Form->Library()->Points->GetSymbol(1)->GetCell(1);
    Form->tvPoints->GoToNode(root->GetChild(1)->GetChild(1));
    Form->SetModified(false);

    Form->acSortUpSymbol->trigger();
    ASSERT_EQ(root->Count(), 3);
    // The child nodes are fetched again after each sort, as positions now mean other symbols: "10"
    // moves from child 1 to child 0 and, when sorted down, to child 2.
    const QStringList order = {root->GetChild(0)->Name, root->GetChild(1)->Name, root->GetChild(2)->Name};
    EXPECT_EQ(order, QStringList({"10", "20", "30"}));
    EXPECT_TRUE(root->GetChild(0)->Expanded);
    EXPECT_FALSE(root->GetChild(1)->Expanded);
    EXPECT_EQ(Form->tvPoints->GetFocusedNode()->Data, target);
    EXPECT_EQ(Form->PropObject().Cell(), target);
    // The order of the symbols does not count as a change to the library.
    EXPECT_FALSE(Form->Modified());

    Form->acSortDownSymbol->trigger();
    EXPECT_EQ(root->GetChild(0)->Name, "30");
    EXPECT_TRUE(root->GetChild(2)->Expanded);
    EXPECT_EQ(Form->tvPoints->GetFocusedNode()->Data, target);
}

// ---------------------------------------------------------------------------------------------------------------
// Options dialog

TEST_F(SymbolTrees, OptionsDialogStoresLimitedValuesAndRefreshesChangedKinds)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Points->AddNewSymbol("P", 1, index);
    AddCellWithScales(lib.Points->GetSymbol(0));
    lib.Lines->AddNewSymbol("L", 2, index);
    AddCellWithScales(lib.Lines->GetSymbol(0));
    Open(lib);
    TSymbolItem_ *point = Form->Library()->Points->GetSymbol(0);
    TSymbolItem_ *line = Form->Library()->Lines->GetSymbol(0);
    TGLROptions_ &o = *Form->Options();

    // OK with nothing changed refreshes nothing and keeps the language code as it was written.
    o.SetCurrentLanguage("EN");
    {
        // The function runs inside the modal dialog while trigger() waits for it. Each dialog gets
        // its own block, so that its script is gone before the next one is set up.
        ModalScript script([](QDialog &F) {
            auto *cb = findControl<QComboBox>(F, "cbLanguage");
            EXPECT_EQ(cb->currentData().toInt(), 9);
            click(F, "btOK");
        });
        Form->acOptions->trigger();
    }
    EXPECT_EQ(o.CurrentLanguage(), "EN");
    EXPECT_EQ(point->PreviewInvalid, 0);
    EXPECT_EQ(line->PreviewInvalid, 0);

    // Letters: the message on the field's page with its text selected; Cancel then changes nothing.
    {
        ModalScript script([](QDialog &F) {
            // The "0" in the point field would be valid, but the bad text in the line field stops
            // OK as a whole. After Cancel the point scale is still 1000, so no part of the input
            // was stored early.
            setText(F, "ePListDefScaleM", "0");
            setText(F, "eLDefScaleM", "abc");
            click(F, "btOK");
            EXPECT_TRUE(F.isVisible() || F.result() != QDialog::Accepted);
            EXPECT_EQ(findControl<QStackedWidget>(F, "pgOptions")->currentWidget()->objectName(), "tsDefLine");
            EXPECT_EQ(findControl<QLineEdit>(F, "eLDefScaleM")->selectedText(), "abc");
            click(F, "btCancel");
        });
        Form->acOptions->trigger();
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msBadNonNegativeNumberValue", {"abc"}));
    }
    EXPECT_EQ(o.PointThumbScale(), 1000);
    EXPECT_EQ(point->PreviewInvalid, 0);

    // Limits of the setters; only the point thumbnails are refreshed.
    {
        ModalScript script([](QDialog &F) {
            // Values outside the limits are moved to the nearest limit without a message: scale 0
            // becomes 10, zoom 1 becomes 5 and area scale 2000000 becomes 1000000.
            setText(F, "ePListDefScaleM", "0");
            setText(F, "ePListDefScaleMM", "1");
            setText(F, "eADefScaleM", "2000000");
            click(F, "rbDefLineSize2");
            click(F, "btOK");
        });
        Form->acOptions->trigger();
        EXPECT_TRUE(script.messages().isEmpty());
    }
    EXPECT_EQ(o.PointThumbScale(), 10);
    EXPECT_EQ(o.PointThumbZoom(), 5);
    EXPECT_EQ(o.AreaScale(), 1000000);
    EXPECT_EQ(o.LineSizeType(), 2);
    EXPECT_EQ(o.CurrentLanguage(), "EN");
    EXPECT_EQ(point->PreviewInvalid, 1);
    EXPECT_EQ(point->GetCell(0)->PreviewInvalid, 1);
    EXPECT_EQ(line->PreviewInvalid, 0);

    // Another language is stored by its code.
    {
        ModalScript script([](QDialog &F) {
            auto *cb = findControl<QComboBox>(F, "cbLanguage");
            // The entry is looked up by its language id, so the test does not depend on the order
            // of the list.
            cb->setCurrentIndex(cb->findData(7));
            click(F, "btOK");
        });
        Form->acOptions->trigger();
    }
    EXPECT_EQ(o.CurrentLanguage(), "de");
}

TEST_F(SymbolTrees, OptionsLanguageListPreselection)
{
    TGLROptions_ options;
    struct TCase {
        const char *Code;
        int Id;
    };
    // Codes are matched without regard to case, and an unknown code such as "xx" selects id 9, the
    // same entry as "en".
    const TCase cases[] = {{"en", 9}, {"EN", 9}, {"cs", 5}, {"de", 7}, {"HU", 14}, {"xx", 9}, {"", 9}};
    for (const TCase &c : cases) {
        options.SetCurrentLanguage(QLatin1String(c.Code));
        // A new dialog for every code, so no earlier selection remains. It is never shown, so the
        // steps that fill it are called by hand: the options must be set and the lists filled
        // before LoadValues can select an entry.
        TOptionsF form(nullptr);
        form.FOptions = &options;
        form.ApplyTexts();
        form.FillPageTree();
        form.LoadValues();
        EXPECT_EQ(form.cbLanguage->count(), 7);
        EXPECT_EQ(form.cbLanguage->currentData().toInt(), c.Id) << c.Code;
        EXPECT_EQ(form.tvOptions->topLevelItemCount(), 4);
    }
}

} // namespace
