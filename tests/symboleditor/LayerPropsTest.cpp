// The property rows of line and area layers: the rows of each kind, the checks of typed and chosen values, what
// they write, and the element dialogs of the rows' buttons.
#include "support/EnglishTexts.h"
#include "symboleditor/mainwindow/fMain.h"

#include "outside/uMRLanguageManager.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "symboleditor/shapeeditor/fEditShape.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Data.h"
#include "symbolmodel/uSymObjects8Layers.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "symbolmodel/uSymObjects8Lines.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Turns text keys into the English captions that the grid shows, in the same order, so that the
// tests can list rows by key.
QStringList Texts(const QStringList &Keys)
{
    QStringList texts;
    for (const QString &key : Keys)
        texts << EnglishText(key);
    return texts;
}

// The kinds are codes with gaps, not positions. By the rows they show, 257 to 260 are kinds 1 to 4
// with the compound row added, and 513 stands apart with rows of its own.
const qint32 LineKinds[] = {1, 2, 3, 4, 257, 258, 259, 260, 513};

// Each test works on a real main form with a library opened from a file. Show puts a layer into
// the property grid, Type, Choose and Button edit a row as a user would, and the test then
// compares the row's text, the layer's field and the form's modified flag. The rows are addressed
// by position, so a row added or moved in the grid shifts the numbers in the tests below.
class LayerProps : public testing::Test {
protected:
    QTemporaryDir Dir;
    std::unique_ptr<TMainF> Form;

    void SetUp() override
    {
        // The expected texts, such as 1,234.568, depend on fixed separators and not on those of
        // the machine.
        UseTestFormatSettings();
        processEvents();
        TRegistry reg;
        // Clears what earlier runs left under this key before the form is created.
        reg.DeleteKey(QStringLiteral("\\Software\\Mirel Software"));
        ASSERT_TRUE(Dir.isValid());
        // One line cell holding a layer of every line kind and one area cell holding a layer of every area kind.
        TSymbolLibrary_ lib;
        // The library is built in memory only to be saved. The layers under test are the ones the
        // form reads back from the file.
        qint32 index = 0;
        lib.Lines->AddNewSymbol("Road", 1, index);
        TSymbolItem_ *road = lib.Lines->GetSymbol(0);
        // Add returns the index that GetCell needs. The cast relies on a symbol of the line list
        // creating line cells.
        auto *lineCell = static_cast<TLineCell_ *>(road->GetCell(road->Add(road->CreateCell())));
        for (qint32 kind : LineKinds)
            lineCell->Layers->Add(lineCell->Layers->CreateLayer(kind));
        lib.Areas->AddNewSymbol("Forest", 2, index);
        TSymbolItem_ *forest = lib.Areas->GetSymbol(0);
        auto *areaCell = static_cast<TAreaCell_ *>(forest->GetCell(forest->Add(forest->CreateCell())));
        // The kinds are added in the order 1 to 5, and AreaLayer relies on that order.
        for (qint32 kind = 1; kind <= 5; ++kind)
            areaCell->Layers->Add(areaCell->Layers->CreateLayer(kind));
        const QString file = Dir.path() + QStringLiteral("/lib.sli");
        ASSERT_EQ(lib.SaveToFile(file), 0);
        Form = std::make_unique<TMainF>();
        // The script has to exist before the action is triggered, since the trigger opens a modal
        // file dialog and does not return until it is answered.
        ModalScript script;
        script.file(file);
        Form->acOpenLib->trigger();
        ASSERT_TRUE(script.messages().isEmpty());
        Form->show();
    }

    void TearDown() override
    {
        // The form may be missing, because SetUp can stop at an ASSERT before creating it and
        // TearDown still runs. The flag left by a test's edits is cleared before the form is
        // destroyed.
        if (Form)
            Form->SetModified(false);
        Form.reset();
    }

    // Searches by kind because the kinds have gaps. The result belongs to the form's open library,
    // so a test that writes to it changes the document itself. The tests use it without a null
    // check, as SetUp adds one layer of each kind in LineKinds.
    TSymbolLayer_ *LineLayer(qint32 Kind) const
    {
        auto *cell = static_cast<TLineCell_ *>(Form->Library()->Lines->GetSymbol(0)->GetCell(0));
        for (int i = 0; i < cell->Layers->Count(); ++i)
            if (cell->Layers->GetLayer(i)->Kind == Kind)
                return cell->Layers->GetLayer(i);
        return nullptr;
    }
    TSymbolLayer_ *AreaLayer(qint32 Kind) const
    {
        auto *cell = static_cast<TAreaCell_ *>(Form->Library()->Areas->GetSymbol(0)->GetCell(0));
        // Kind 1 sits at index 0 and kind 5 at index 4, as SetUp added them. Any other kind is out
        // of range here.
        return cell->Layers->GetLayer(Kind - 1);
    }

    TPropertyEditor *Grid() const { return Form->PropEditor(); }
    // Fills the grid from the layer. A test that writes to a field directly has to call this
    // again, or do an edit that refreshes the row, before it reads the row's text. The modified
    // flag is cleared last, so afterwards it tells only about the test's own edits.
    void Show(TSymbolLayer_ *Layer)
    {
        Form->ShowProperties(TPropObject(Layer));
        Form->SetModified(false);
    }
    QStringList Captions() const
    {
        QStringList captions;
        for (int i = 0; i < Grid()->Items().Count(); ++i)
            captions << Grid()->Items().GetItem(i)->Caption;
        return captions;
    }
    // The text as the grid shows it, already formatted: a width of 5 reads 5.000.
    QString Value(int Row) const { return Grid()->Items().GetItem(Row)->GetValueText(); }
    // The index of the picture beside the row, such as a colour swatch. The tests compare it
    // before and after an edit to see whether the picture was redrawn.
    int Image(int Row) const { return Grid()->Items().GetItem(Row)->ImageIndex; }

    // Types a text into a row and ends the edit as Enter does; false when the row refused it.
    bool Type(int Row, const QString &Text)
    {
        Grid()->SelectItem(Row);
        Grid()->SetEditText(Text, false, false);
        return Form->EndPropEdit();
    }
    // Picks a line of a drop-down row by its text and ends the edit. The row must be a list row,
    // as the cast is not checked, and Text must match one of its choices exactly, since indexOf
    // gives -1 otherwise.
    bool Choose(int Row, const QString &Text)
    {
        Grid()->SelectItem(Row);
        const QStringList choices = static_cast<TPropertyListItem *>(Grid()->Items().GetItem(Row))->Choices;
        Grid()->Editor()->SetItemIndex(int(choices.indexOf(Text)));
        return Form->EndPropEdit();
    }
    // Opens the row's editor and clicks its button.
    void Button(int Row)
    {
        // The row is selected first, because the click handler works with the editor of the open
        // row.
        Grid()->SelectItem(Row);
        Form->PropButtonClick(nullptr, Row);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Line layers

TEST_F(LayerProps, LineKindsShowTheirRowsInOrder)
{
    // The groups are joined in the order of the grid, which gives the row numbers used further
    // down. With a solid pen, rows 0 and 1 are common, 2 to 7 the pen, 8 to 10 the dash and 11 the
    // compound row. A hatch pen has three rows more, so its dash rows are 11 to 13 and its
    // compound row is 14.
    const QStringList common = {"caGlyEditLineDistance", "caSymLibLineSegmentDraw"};
    const QStringList solid = {"caSymLibWidth", "caSymLibColor", "caSymColorFlagCpt", "caGlyEditLineStartCap",
                               "caGlyEditLineEndCap", "caGlyEditLineJoin"};
    const QStringList hatch = {"caSymLibWidth", "caSymLibBcgColor", "caSymColorFlagCpt", "caSymLibFrgColor",
                               "caSymColorFlagCpt", "caSymLibHatch", "caGlyEditLineStartCap",
                               "caGlyEditLineEndCap", "caGlyEditLineJoin"};
    const QStringList dash = {"caGlyEditLineDashCap", "caSymLibDashOffset", "caSymLibEditDash"};
    const QStringList compound = {"caSymLibEditCompound"};
    // The shape layer shares only the first caption with the others. Its rows run from 0 to 13,
    // with the shape's own distance in row 6 and the elements in row 9.
    const QStringList shape = {"caGlyEditLineDistance", "caSymLibShapeWidth", "caSymLibShapeHeight",
                               "caSLPoEditBasePointH", "caSLPoEditBasePointV", "caSymLibShapeOffset",
                               "caSymLibShapeDistance", "caSymLibShapePosition", "caSymLibShapeBreak",
                               "caSymLibShapeElements", "caSymLibShapeAltDraw", "caSymLibShapeAltColor",
                               "caSymLibShapeMinWidth", "caSymLibShapeMinHeight"};
    const std::pair<qint32, QStringList> cases[] = {
        {1, common + solid},
        {2, common + solid + dash},
        {257, common + solid + compound},
        {258, common + solid + dash + compound},
        {3, common + hatch},
        {4, common + hatch + dash},
        {259, common + hatch + compound},
        {260, common + hatch + dash + compound},
        {513, shape},
    };
    for (const auto &[kind, keys] : cases) {
        SCOPED_TRACE(kind);
        Show(LineLayer(kind));
        EXPECT_EQ(Captions(), Texts(keys));
    }
    // The grid still shows kind 513, the last case of the loop.
    EXPECT_EQ(Captions().size(), 14);

    // Value texts of a dashed compound pen and of a shape layer.
    auto *layer = static_cast<TCompoundDashLineLayer_ *>(LineLayer(258));
    // These writes go straight to the layer, past the checks of the rows, which is how the unknown
    // values below can get in at all.
    layer->LineElement->Dash = {2, 1};
    layer->LineElement->Compound = {0, 0.4f, 0.6f, 1};
    layer->LineElement->Color = 0x80FF0000u;
    // Values the rows do not offer stay until their own row is changed, each shown as its number with a warning
    // word.
    layer->LineElement->DashCap = 1;
    layer->LineElement->LineStartCap = 7;
    layer->LineElement->LineJoin = 3;
    layer->LineElement->ColorEx = 5;
    Show(layer);
    // Pairs of row and stored number: colour flag, start cap, join and dash cap.
    const std::pair<int, qint32> unknown[] = {{4, 5}, {5, 7}, {7, 3}, {8, 1}};
    for (const auto &[row, stored] : unknown)
        EXPECT_EQ(Value(row), QString::number(stored) + QLatin1Char(' ') + EnglishText("caGLRUnknownValue")) << row;
    // An edit of the width must write the width alone. If it wrote all rows back, the four unknown
    // values would be lost here.
    EXPECT_TRUE(Type(2, "2"));
    EXPECT_EQ(layer->LineElement->DashCap, 1);
    EXPECT_EQ(layer->LineElement->LineStartCap, 7);
    EXPECT_EQ(layer->LineElement->LineJoin, 3);
    EXPECT_EQ(layer->LineElement->ColorEx, 5u);
    // The dash is shown in pairs with three decimals, and each pair is followed by a space,
    // including the last.
    EXPECT_EQ(Value(10), QStringLiteral("[2.000; 1.000] "));
    // The compound values are fractions of the width and are shown as percentages in pairs, so 0
    // and 0.4 become 0.0-40.0%.
    EXPECT_EQ(Value(11), QStringLiteral("[0.0-40.0%] [60.0-100.0%] "));
    EXPECT_EQ(Value(3), QStringLiteral("#80FF0000"));
    EXPECT_GE(Image(3), 0);
    // The dash text cannot be typed; the pattern is changed through the row's button.
    EXPECT_TRUE(Grid()->Items().GetItem(10)->ReadOnly);
    Show(LineLayer(513));
    EXPECT_EQ(Value(9), EnglishText("caSymLibShapeElementsCnt") + QStringLiteral(": 0"));
    // The minimum width is shown as a whole number, unlike the measures with three decimals.
    EXPECT_EQ(Value(12), QStringLiteral("2"));
    EXPECT_EQ(Value(1), QStringLiteral("5.000"));
}

TEST_F(LayerProps, LineValuesAreCheckedConvertedAndStored)
{
    using TCheck = std::function<bool(TSymbolLayer_ *)>;
    // The accessors cast without a check, so each case has to pair its kind with the accessor that
    // fits it.
    auto solid = [](TSymbolLayer_ *l) { return static_cast<TSolidLineLayer_ *>(l)->LineElement.get(); };
    auto hatch = [](TSymbolLayer_ *l) { return static_cast<THatchLineLayer_ *>(l)->LineElement->Hatch.get(); };
    auto shape = [](TSymbolLayer_ *l) { return static_cast<TShapeLineLayer_ *>(l)->Shape.get(); };
    struct TCase {
        qint32 Kind;
        int Row;
        const char *Typed;
        const char *Shown; // nullptr: refused
        const char *Message; // key of the message shown with the typed text
        // Runs after refused input too, where it has to find the value from before the edit.
        TCheck Stored;
    };
    // The cases of one kind work on the same layer, one after the other. Fields that the loop does
    // not reset depend on the order: the shape distance is still 5 when 0 is refused and only then
    // becomes 0.001. Typed numbers may be hexadecimal with # or $, so $34 is 3 * 16 + 4 = 52, the
    // highest hatch accepted. The width 1234.5678 is rounded in the row but stored in full.
    const TCase cases[] = {
        {1, 2, "0", "0.000", nullptr, [&](auto *l) { return solid(l)->Width == 0; }},
        {1, 2, "-0.001", nullptr, "msBadNonNegativeNumberValue", [&](auto *l) { return solid(l)->Width == 1; }},
        {1, 2, "abc", nullptr, "msBadNumberValue", [&](auto *l) { return solid(l)->Width == 1; }},
        {1, 2, "1234.5678", "1,234.568", nullptr,
         [&](auto *l) { return solid(l)->Width == 1234.5678f; }},
        {1, 0, "-2", "-2.000", nullptr, [](auto *l) { return static_cast<TLineLayer_ *>(l)->Distance == -2; }},
        {1, 3, "#80FF0000", "#80FF0000", nullptr, [&](auto *l) { return solid(l)->Color == 0x80FF0000u; }},
        {1, 3, "255", "#000000FF", nullptr, [&](auto *l) { return solid(l)->Color == 0x000000FFu; }},
        {1, 3, "red", nullptr, "msBadIntegerValue", [&](auto *l) { return solid(l)->Color == 0xFF000000u; }},
        {3, 7, "52", "52", nullptr, [&](auto *l) { return hatch(l)->Hatch == 52; }},
        {3, 7, "53", nullptr, "msgGLRBadHatchValue", [&](auto *l) { return hatch(l)->Hatch == 29; }},
        {3, 7, "-1", nullptr, "msgGLRBadHatchValue", [&](auto *l) { return hatch(l)->Hatch == 29; }},
        {3, 7, "$34", "52", nullptr, [&](auto *l) { return hatch(l)->Hatch == 52; }},
        {2, 9, "-1.5", "-1.500", nullptr,
         [](auto *l) { return static_cast<TCustomDashLineLayer_ *>(l)->LineElement->DashOffset == -1.5f; }},
        {513, 6, "0", nullptr, "msBadPlusNumberValue", [&](auto *l) { return shape(l)->Distance == 5; }},
        {513, 6, "0.001", "0.001", nullptr, [&](auto *l) { return shape(l)->Distance == 0.001f; }},
        {513, 1, "-1", nullptr, "msBadNonNegativeNumberValue", [&](auto *l) { return shape(l)->Width == 5; }},
        {513, 3, "-4", "-4.000", nullptr, [&](auto *l) { return shape(l)->BaseX == -4; }},
        {513, 5, "-0.5", "-0.500", nullptr, [&](auto *l) { return shape(l)->Offset == -0.5f; }},
        {513, 12, "2.5", nullptr, "msBadIntegerValue", [&](auto *l) { return shape(l)->MinWidth == 2; }},
        {513, 12, "3", "3", nullptr, [&](auto *l) { return shape(l)->MinWidth == 3.0f; }},
        {513, 13, "-1", nullptr, "msBadNonNegativeNumberValue", [&](auto *l) { return shape(l)->MinHeight == 2; }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " in row " + std::to_string(c.Row) + " of kind " + std::to_string(c.Kind));
        TSymbolLayer_ *layer = LineLayer(c.Kind);
        // Earlier cases have changed these fields. Without the reset the refused -0.001 would find
        // the width 0 left by the first case and not the expected 1.
        if (c.Kind == 1)
            solid(layer)->Width = 1, solid(layer)->Color = 0xFF000000u;
        if (c.Kind == 3)
            hatch(layer)->Hatch = 29;
        Show(layer);
        const QString before = Value(c.Row);
        // One script for each case, so the messages counted below belong to this edit alone. It
        // must be in place before Type, which may open a message box.
        ModalScript script;
        EXPECT_EQ(Type(c.Row, QString::fromLatin1(c.Typed)), c.Shown != nullptr);
        // A refused text does not stay in the row; the text from before the edit comes back.
        EXPECT_EQ(Value(c.Row), c.Shown ? QString::fromLatin1(c.Shown) : before);
        // Refused input must not mark the library as changed.
        EXPECT_EQ(Form->Modified(), c.Shown != nullptr);
        EXPECT_TRUE(c.Stored(layer));
        if (c.Message) {
            ASSERT_EQ(script.messages().size(), 1);
            const QString text = EnglishText(QLatin1String(c.Message));
            EXPECT_TRUE(script.messages().at(0).Text == FormatMessage(text, {QString::fromLatin1(c.Typed)}))
                << script.messages().at(0).Text.toStdString();
            EXPECT_EQ(script.messages().at(0).Icon, 16);
        } else {
            EXPECT_TRUE(script.messages().isEmpty());
        }
    }
}

// Every number row takes a value its stored type can hold and refuses one beyond it: measures are kept in single
// precision (a larger value would be stored as infinity), colours and counts in 32 bits.
TEST_F(LayerProps, NumbersAtTheLimitsOfTheirStoredTypes)
{
    auto solid = [](TSymbolLayer_ *l) { return static_cast<TSolidLineLayer_ *>(l)->LineElement.get(); };
    auto shape = [](TSymbolLayer_ *l) { return static_cast<TShapeLineLayer_ *>(l)->Shape.get(); };
    using TValue = std::function<double(TSymbolLayer_ *)>;
    struct TCase {
        qint32 Kind;
        int Row;
        const char *Typed;
        bool Taken;
        const char *Message; // refused: the key of the message
        // Reads the field as a double, which holds each float and each 32-bit number exactly, so
        // the comparisons below need no tolerance.
        TValue Stored;
        double Expected; // when taken
    };
    const TValue width = [&](auto *l) { return double(solid(l)->Width); };
    const TValue distance = [](auto *l) { return double(static_cast<TLineLayer_ *>(l)->Distance); };
    const TValue offset = [&](auto *l) { return double(shape(l)->Offset); };
    const TValue color = [&](auto *l) { return double(solid(l)->Color); };
    const double most = double(std::numeric_limits<float>::max());
    // The largest float is about 3.4028e38. 3.4e38 and 3.40282e38 fit below it, while 3.5e38 and
    // 1e39 do not. For colours, #FFFFFFFF is the last 32-bit value and 4294967296 is one more.
    // Expected is not used in the refused rows.
    const TCase cases[] = {
        {1, 2, "340000000000000000000000000000000000000", true, nullptr, width, double(3.4e38f)},
        {1, 2, "1000000000000000000000000000000000000000", false, "msBadNumberValue", width, 0},
        {1, 0, "-340000000000000000000000000000000000000", true, nullptr, distance, double(-3.4e38f)},
        {1, 0, "-1000000000000000000000000000000000000000", false, "msBadNumberValue", distance, 0},
        {513, 5, "340282000000000000000000000000000000000", true, nullptr, offset, double(3.40282e38f)},
        {513, 5, "350000000000000000000000000000000000000", false, "msBadNumberValue", offset, 0},
        {1, 3, "#FFFFFFFF", true, nullptr, color, double(0xFFFFFFFFu)},
        {1, 3, "#1FFFFFFFF", false, "msBadIntegerValue", color, 0},
        {1, 3, "4294967296", false, "msBadIntegerValue", color, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " in row " + std::to_string(c.Row) + " of kind " + std::to_string(c.Kind));
        TSymbolLayer_ *layer = LineLayer(c.Kind);
        Show(layer);
        // The fields are not reset between cases, so a refused number is compared with whatever
        // the case before it left there.
        const double before = c.Stored(layer);
        ModalScript script;
        EXPECT_EQ(Type(c.Row, QString::fromLatin1(c.Typed)), c.Taken);
        const double stored = c.Stored(layer);
        // Checked for refused numbers too: in neither case may an infinity reach the layer.
        EXPECT_TRUE(std::isfinite(stored));
        EXPECT_LE(std::fabs(stored), std::max(most, double(0xFFFFFFFFu)));
        if (c.Taken) {
            EXPECT_EQ(stored, c.Expected);
            EXPECT_TRUE(script.messages().isEmpty());
        } else {
            EXPECT_EQ(stored, before);
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_EQ(script.messages().at(0).Text,
                      FormatMessage(EnglishText(QLatin1String(c.Message)), {QString::fromLatin1(c.Typed)}));
        }
    }
}

TEST_F(LayerProps, LineChoicesAndColourRowsUpdateTheirNeighbours)
{
    // Kind 260 has the hatch, dash and compound rows together, so one layer covers all the choice
    // rows of a pen.
    auto *layer = static_cast<THatchDashCompoundLineLayer_ *>(LineLayer(260));
    Show(layer);
    THatchElement_ *hatch = layer->LineElement->Hatch.get();
    // The background colour redraws its own swatch and the hatch sample.
    const int colorImage = Image(3), hatchImage = Image(7);
    EXPECT_TRUE(Type(3, "#FF00FF00"));
    EXPECT_EQ(hatch->BcgColor, 0xFF00FF00u);
    EXPECT_NE(Image(3), colorImage);
    EXPECT_NE(Image(7), hatchImage);
    // Only the sample of the hatch row changes; its number stays as it was.
    EXPECT_EQ(Value(7), QString::number(hatch->Hatch));

    // Expected is the stored number, which need not be the position in the list. The digit at the
    // end of each linecap, join and flag key matches it.
    const struct {
        int Row;
        QString Text;
        std::function<qint32()> Stored;
        qint32 Expected;
    } choices[] = {
        {1, EnglishText("txTrue"), [&] { return layer->SegmentDraw; }, 1},
        {1, EnglishText("txFalse"), [&] { return layer->SegmentDraw; }, 0},
        {4, EnglishText("caSymColorFlag2"), [&] { return qint32(hatch->BcgColorEx); }, 2},
        {6, EnglishText("caSymColorFlag3"), [&] { return qint32(hatch->FrgColorEx); }, 3},
        {8, EnglishText("caSymLibLinecap3"), [&] { return layer->LineElement->LineStartCap; }, 3},
        {9, EnglishText("caSymLibLinecap1"), [&] { return layer->LineElement->LineEndCap; }, 1},
        {10, EnglishText("caSymLibLineJoin0"), [&] { return layer->LineElement->LineJoin; }, 0},
        {11, EnglishText("caSymLibLineDashcap3"), [&] { return layer->LineElement->DashCap; }, 3},
        {11, EnglishText("caSymLibLineDashcap2"), [&] { return layer->LineElement->DashCap; }, 2},
    };
    for (const auto &c : choices) {
        SCOPED_TRACE(c.Text.toStdString());
        // The layer is shown only once, so the flag has to be cleared before each choice to see
        // that this one sets it.
        Form->SetModified(false);
        EXPECT_TRUE(Choose(c.Row, c.Text));
        EXPECT_EQ(c.Stored(), c.Expected);
        EXPECT_TRUE(Form->Modified());
    }

    // A row index left from a layer of another kind never reaches a field of this one.
    auto *shapeLayer = static_cast<TShapeLineLayer_ *>(LineLayer(513));
    // The shape layer is shown first so that its row numbers are remembered, and then a layer of
    // kind 1 takes its place.
    Show(shapeLayer);
    Show(LineLayer(1)); // FLineShapeDistanceRow still holds 6, the end cap row of kind 1
    EXPECT_TRUE(Choose(6, EnglishText("caSymLibLinecap2")));
    EXPECT_EQ(static_cast<TSolidLineLayer_ *>(LineLayer(1))->LineElement->LineEndCap, 2);
    // Had row 6 been taken for the shape's distance, this value would no longer be 5.
    EXPECT_EQ(shapeLayer->Shape->Distance, 5);
}

// A stored value no choice of its row names (a file made elsewhere) shows as its number with a warning word; the
// row's own line chosen again, another row changed and the library saved, the value is written back as it was.
TEST_F(LayerProps, ChoiceValuesNoRowNamesAreShownAsNumbersAndWrittenBack)
{
    // The accessors return the field itself, so one function plants the value, checks it in the
    // form's library and reads it again from the saved file.
    auto dashed = [](TSymbolLayer_ *l) { return static_cast<TCompoundDashLineLayer_ *>(l)->LineElement.get(); };
    auto shape = [](TSymbolLayer_ *l) { return static_cast<TShapeLineLayer_ *>(l)->Shape.get(); };
    auto texture = [](TSymbolLayer_ *l) { return static_cast<TAreaTextureLayer_ *>(l)->Texture.get(); };
    auto areaDash = [](TSymbolLayer_ *l) { return static_cast<TAreaDashLinesLayer_ *>(l)->DashPen(); };
    using TField = std::function<qint32 &(TSymbolLayer_ *)>;
    struct TCase {
        bool Area;
        qint32 Kind;
        int Row, Other; // the choice row and a number row changed meanwhile
        qint32 Stored;
        // Returns a reference because the test writes through it.
        TField Field;
    };
    const TCase cases[] = {
        {false, 258, 5, 0, 7, [&](auto *l) -> qint32 & { return dashed(l)->LineStartCap; }},
        {false, 258, 6, 0, -1, [&](auto *l) -> qint32 & { return dashed(l)->LineEndCap; }},
        {false, 258, 7, 0, 3, [&](auto *l) -> qint32 & { return dashed(l)->LineJoin; }},
        {false, 258, 8, 0, 1, [&](auto *l) -> qint32 & { return dashed(l)->DashCap; }},
        {false, 513, 7, 0, 4, [&](auto *l) -> qint32 & { return shape(l)->Position; }},
        {false, 513, 8, 0, 9, [&](auto *l) -> qint32 & { return shape(l)->Break; }},
        {true, 3, 4, 3, 6, [&](auto *l) -> qint32 & { return texture(l)->WrapMode; }},
        {true, 5, 7, 3, 5, [&](auto *l) -> qint32 & { return areaDash(l)->DashCap; }},
    };
    auto layerOf = [&](const TCase &c) { return c.Area ? AreaLayer(c.Kind) : LineLayer(c.Kind); };
    // All values are planted before the first layer is shown. Kind 258 carries four of them at
    // once, so each must also survive the edits made for the other three.
    for (const TCase &c : cases)
        c.Field(layerOf(c)) = c.Stored;
    for (const TCase &c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.Row) + " of kind " + std::to_string(c.Kind));
        TSymbolLayer_ *layer = layerOf(c);
        Show(layer);
        const QString shown = QString::number(c.Stored) + QLatin1Char(' ') + EnglishText("caGLRUnknownValue");
        EXPECT_EQ(Value(c.Row), shown);
        // The unknown value has a line of its own in the drop-down. Choosing it must store the
        // same number again and not the position of that line.
        EXPECT_TRUE(Choose(c.Row, shown));
        EXPECT_EQ(c.Field(layer), c.Stored);
        // A change in a neighbouring row refreshes nothing in this field: the number and its text
        // both stay.
        EXPECT_TRUE(Type(c.Other, QStringLiteral("2")));
        EXPECT_EQ(c.Field(layer), c.Stored);
        EXPECT_EQ(Value(c.Row), shown);
    }
    {
        ModalScript script;
        // No file name is scripted, as the save goes to the file that SetUp opened.
        Form->acSaveLib->trigger();
        EXPECT_TRUE(script.messages().isEmpty());
    }
    // A second library reads the file independently of the form, so the check covers what was
    // written and not what the form still holds.
    TSymbolLibrary_ check;
    ASSERT_EQ(check.LoadFromFile(Dir.path() + QStringLiteral("/lib.sli")), 0);
    auto *lines = static_cast<TLineCell_ *>(check.Lines->GetSymbol(0)->GetCell(0));
    auto *areas = static_cast<TAreaCell_ *>(check.Areas->GetSymbol(0)->GetCell(0));
    for (const TCase &c : cases) {
        TSymbolLayer_ *layer = nullptr;
        if (c.Area) {
            layer = areas->Layers->GetLayer(c.Kind - 1);
        } else {
            // The form's helpers look only into its own library, so the search by kind is repeated
            // for the loaded one.
            for (int i = 0; i < lines->Layers->Count(); ++i)
                if (lines->Layers->GetLayer(i)->Kind == c.Kind)
                    layer = lines->Layers->GetLayer(i);
        }
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(c.Field(layer), c.Stored) << "row " << c.Row << " of kind " << c.Kind;
    }
    // A choice the row names still replaces the value.
    Show(LineLayer(258));
    // The extra line does not lock the row: a named choice replaces the 7 with 1.
    EXPECT_TRUE(Choose(5, EnglishText("caSymLibLinecap1")));
    EXPECT_EQ(dashed(LineLayer(258))->LineStartCap, 1);
}

TEST_F(LayerProps, LineButtonsEditCopiesAndWriteBackOnlyOnOk)
{
    auto *layer = static_cast<TCompoundDashLineLayer_ *>(LineLayer(258));
    // The pointer stays usable through the test only while the dialogs' results are written into
    // this element and the element is not replaced.
    TCompoundDashLineElement_ *pen = layer->LineElement.get();
    Show(layer);

    {   // A cancelled dialog changes nothing.
        // The handler is given to the script first and runs when Button opens the modal dialog.
        ModalScript script([](QDialog &form) { click(form, "btCancel"); });
        const QString before = Value(3);
        Button(3);
        EXPECT_EQ(Value(3), before);
        EXPECT_FALSE(Form->Modified());
    }
    {   // The start cap: the pen holds the chosen cap and the open drop-down shows it.
        ModalScript script([](QDialog &form) {
            check(form, "tbLineCap3");
            click(form, "btOK");
        });
        Button(5);
        EXPECT_EQ(pen->LineStartCap, 3);
        // The editor of row 5 is still open after the dialog, so its selection has to follow the
        // value. For the start cap the position in the list and the stored number are both 3.
        EXPECT_EQ(Grid()->Editor()->ItemIndex(), 3);
        EXPECT_TRUE(Form->Modified());
    }
    {   // A pattern longer than the dialog's usual 32 pairs is handed over and taken back whole.
        // 70 values are 35 pairs. The last value differs from the rest, so a pattern cut short or
        // refilled with ones would be noticed.
        pen->Dash.assign(70, 1.0f);
        pen->Dash[69] = 7;
        ModalScript script([](QDialog &form) { click(form, "btOK"); });
        Button(10);
        ASSERT_EQ(pen->Dash.size(), 70u);
        EXPECT_EQ(pen->Dash[69], 7);
        EXPECT_TRUE(Value(10).endsWith(QStringLiteral("[1.000; 7.000] ")));
    }
    {
        // The grid is not filled again after this write. The new text in row 11 therefore comes
        // from the dialog's OK, which writes the value back and refreshes the row.
        pen->Compound = {0, 0.25f, 0.75f, 1};
        ModalScript script([](QDialog &form) { click(form, "btOK"); });
        Button(11);
        EXPECT_EQ(Value(11), QStringLiteral("[0.0-25.0%] [75.0-100.0%] "));
    }

    // The shape editor's result rebuilds the whole panel.
    auto *shapeLayer = static_cast<TShapeLineLayer_ *>(LineLayer(513));
    Show(shapeLayer);
    ModalScript script([](QDialog &d) {
        // The cast gives access to the shape that the dialog edits. The layer's shape gets the new
        // width only when OK is clicked.
        static_cast<TEditShapeF &>(d).FShape->Width = 9;
        click(d, "btOK");
    });
    Button(9);
    EXPECT_EQ(shapeLayer->Shape->Width, 9);
    // The button belongs to row 9, but the width is in row 1, so refreshing the clicked row alone
    // would leave the old 5.000 here.
    EXPECT_EQ(Value(1), QStringLiteral("9.000"));
    EXPECT_TRUE(Form->Modified());
}

// ---------------------------------------------------------------------------------------------------------------
// Area layers

TEST_F(LayerProps, AreaKindsShowTheirRows)
{
    // Rows 0 to 5 are shared by kinds 4 and 5. Kind 5 adds the dash offset, dash cap and dash
    // pattern as rows 6 to 8.
    const QStringList lines = {"caSymLibColor", "caSymColorFlagCpt", "caSymLibWidth", "caSymLibDistance",
                               "caSymLibOffset", "caSymLibAngle"};
    const std::pair<qint32, QStringList> cases[] = {
        {1, {"caSymLibColor", "caSymColorFlagCpt"}},
        {2, {"caSymLibBcgColor", "caSymColorFlagCpt", "caSymLibFrgColor", "caSymColorFlagCpt", "caSymLibHatch"}},
        {3, {"caSymLibPrpsGroup02", "caSymLibWidth", "caSymLibHeight", "caSymLibAngle", "caSymLibWrapMode"}},
        {4, lines},
        {5, lines + QStringList{"caSymLibDashOffset", "caGlyEditLineDashCap", "caSymLibEditDash"}},
    };
    for (const auto &[kind, keys] : cases) {
        SCOPED_TRACE(kind);
        Show(AreaLayer(kind));
        EXPECT_EQ(Captions(), Texts(keys));
    }
    // Layers of kinds the editor does not know show no rows.
    for (qint32 kind : {0, 6}) {
        // A layer outside the library, given the kinds just below and just above the known range
        // of 1 to 5.
        TAreaSolidLayer_ unknown(nullptr);
        const_cast<qint32 &>(unknown.Kind) = kind;
        Form->ShowProperties(TPropObject(static_cast<TSymbolLayer_ *>(&unknown)));
        EXPECT_EQ(Grid()->Items().Count(), 0) << kind;
        // Takes the layer out of the panel before it goes out of scope at the end of this pass, so
        // the form keeps no pointer to it.
        Form->ShowProperties(TPropObject());
    }
}

TEST_F(LayerProps, AreaValuesAreCheckedConvertedAndStored)
{
    using TCheck = std::function<bool(TSymbolLayer_ *)>;
    auto texture = [](TSymbolLayer_ *l) { return static_cast<TAreaTextureLayer_ *>(l)->Texture.get(); };
    // Fits kind 5 only, because it casts to the dashed layer to reach the dash pen.
    auto lines = [](TSymbolLayer_ *l) { return static_cast<TAreaDashLinesLayer_ *>(l); };
    struct TCase {
        qint32 Kind;
        int Row;
        QString Typed;
        bool Choice;
        const char *Shown; // nullptr: refused; "" the typed text
        const char *Message;
        TCheck Stored;
    };
    // As with the lines, the cases of one kind share a layer. The refused texture width is 0
    // before and after the edit, so there only the message and the modified flag tell a refusal
    // from a stored 0. The distance between lines may be zero or negative, while the pen width may
    // not be negative.
    const TCase cases[] = {
        {1, 0, "#80FF0000", false, "#80FF0000", nullptr,
         [](auto *l) { return static_cast<TAreaSolidLayer_ *>(l)->Color == 0x80FF0000u; }},
        {2, 4, "07", false, "7", nullptr,
         [](auto *l) { return static_cast<TAreaHatchLayer_ *>(l)->Hatch->Hatch == 7; }},
        {2, 4, "53", false, nullptr, "msgGLRBadHatchValue",
         [](auto *l) { return static_cast<TAreaHatchLayer_ *>(l)->Hatch->Hatch == 0; }},
        {3, 1, "0", false, nullptr, "msBadPlusNumberValue", [&](auto *l) { return texture(l)->SizeX == 0; }},
        {3, 2, "2.5", false, "", nullptr, [&](auto *l) { return texture(l)->SizeY == 2.5f; }},
        {3, 3, "-45", false, "", nullptr, [&](auto *l) { return texture(l)->Angle == -45; }},
        {3, 4, EnglishText("caSymLibWrapMode2"), true, "", nullptr, [&](auto *l) { return texture(l)->WrapMode == 2; }},
        {3, 4, EnglishText("caSymLibWrapMode3"), true, "", nullptr, [&](auto *l) { return texture(l)->WrapMode == 3; }},
        {5, 2, "0", false, "0.000", nullptr, [&](auto *l) { return lines(l)->Pen->Width == 0; }},
        {5, 2, "-0.5", false, nullptr, "msBadNonNegativeNumberValue",
         [&](auto *l) { return lines(l)->Pen->Width == 1; }},
        {5, 3, "0", false, "0.000", nullptr, [&](auto *l) { return lines(l)->Distance == 0; }},
        {5, 3, "-3", false, "-3.000", nullptr, [&](auto *l) { return lines(l)->Distance == -3; }},
        {5, 5, "x", false, nullptr, "msBadNumberValue", [&](auto *l) { return lines(l)->Angle == 0; }},
        {5, 6, "-1", false, "-1.000", nullptr, [&](auto *l) { return lines(l)->DashPen()->DashOffset == -1; }},
        {5, 7, EnglishText("caSymLibLineDashcap3"), true, "", nullptr,
         [&](auto *l) { return lines(l)->DashPen()->DashCap == 3; }},
        {5, 7, EnglishText("caSymLibLineDashcap2"), true, "", nullptr,
         [&](auto *l) { return lines(l)->DashPen()->DashCap == 2; }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Typed.toStdString() + " in row " + std::to_string(c.Row) + " of kind " + std::to_string(c.Kind));
        TSymbolLayer_ *layer = AreaLayer(c.Kind);
        // Gives the refused cases a known value to find again: the width is 1 and not the 0 stored
        // by the case before.
        if (c.Kind == 5)
            lines(layer)->Pen->Width = 1, lines(layer)->Angle = 0;
        // The case before has stored hatch 7, and the refused 53 is expected to leave 0.
        if (c.Kind == 2)
            static_cast<TAreaHatchLayer_ *>(layer)->Hatch->Hatch = 0;
        Show(layer);
        const QString before = Value(c.Row);
        ModalScript script;
        EXPECT_EQ(c.Choice ? Choose(c.Row, c.Typed) : Type(c.Row, c.Typed), c.Shown != nullptr);
        if (!c.Choice) {
            // The expected text is the old one after a refusal, the typed one when Shown is empty,
            // and Shown itself otherwise. The texture rows show 2.5 as typed, whereas the line
            // rows turn 0 into 0.000 and the hatch row turns 07 into 7.
            EXPECT_EQ(Value(c.Row), !c.Shown ? before : *c.Shown ? QString::fromLatin1(c.Shown) : c.Typed);
        }
        EXPECT_EQ(Form->Modified(), c.Shown != nullptr);
        EXPECT_TRUE(c.Stored(layer));
        if (c.Message) {
            ASSERT_EQ(script.messages().size(), 1);
            const QString text = EnglishText(QLatin1String(c.Message));
            // The hatch message is compared as it stands; the others have the typed text put into
            // them.
            EXPECT_EQ(script.messages().at(0).Text,
                      c.Message == std::string("msgGLRBadHatchValue") ? text : FormatMessage(text, {c.Typed}));
        } else {
            EXPECT_TRUE(script.messages().isEmpty());
        }
    }
}

TEST_F(LayerProps, AreaButtonsWriteBackOnOkAndRedrawTheHatchSample)
{
    auto *hatchLayer = static_cast<TAreaHatchLayer_ *>(AreaLayer(2));
    Show(hatchLayer);
    // Row 4 is the hatch with its sample, and row 2 is the foreground colour used to draw it.
    const int sample = Image(4);
    {
        ModalScript script;
        script.form([](QDialog &form) { click(form, "btCancel"); });
        Button(2);
        EXPECT_FALSE(Form->Modified());
        // A cancelled colour dialog must not leave a sample drawn with the colour that was picked
        // in it.
        EXPECT_EQ(Image(4), sample);
    }
    EXPECT_TRUE(Type(2, "#FF0000FF"));
    EXPECT_EQ(hatchLayer->Hatch->FrgColor, 0xFF0000FFu);
    // Typing a colour redraws the sample in another row, just as the background colour does for
    // the line hatches.
    EXPECT_NE(Image(4), sample);

    auto *dashLayer = static_cast<TAreaDashLinesLayer_ *>(AreaLayer(5));
    dashLayer->DashPen()->Dash = {2, 1};
    Show(dashLayer);
    {
        // Adds a second pair behind the one already stored. Each number is confirmed with Return
        // before the next step, and OK then hands back the whole pattern.
        ModalScript script([](QDialog &form) {
            click(form, "acNew");
            setText(form, "eBlack", "0.5");
            pressKey(form, "eBlack", Qt::Key_Return);
            setText(form, "eWhite", "1");
            pressKey(form, "eWhite", Qt::Key_Return);
            click(form, "btOK");
        });
        Button(8);
    }
    // The old pair 2 and 1 is still in front, followed by the new 0.5 and 1.
    EXPECT_EQ(dashLayer->DashPen()->Dash, (std::vector<float>{2, 1, 0.5f, 1}));
    EXPECT_EQ(Value(8), QStringLiteral("[2.000; 1.000] [0.500; 1.000] "));
    EXPECT_TRUE(Form->Modified());
    {
        ModalScript script([](QDialog &form) {
            check(form, "tbLineCap2");
            click(form, "btOK");
        });
        Button(7);
    }
    EXPECT_EQ(dashLayer->DashPen()->DashCap, 3);
    // For the dash cap the position and the stored number differ. The value 1 has no choice, so
    // the third line, at index 2, stands for 3, and code that stored the position would write 2.
    EXPECT_EQ(Grid()->Editor()->ItemIndex(), 2);
}
