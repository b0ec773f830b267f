// The point cell rows of the property panel and the commands of the point cell page.
#include "support/EnglishTexts.h"
#include "support/TestEnvironment.h"
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "outside/uMRLanguageManager.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "symboleditor/mainwindow/uGLRImages.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/fEditShape.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Data.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "symbolmodel/uSymObjects8Symbols.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Format is a name Qt can write, such as "PNG" or "BMP"; GIF needs GifBytes below.
QByteArray PictureBytes(int W, int H, const char *Format)
{
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, Format);
    return bytes;
}

// A GIF of W x H pixels of one colour (Qt reads GIF but does not write it). The image data repeats the clear code
// every two pixels, so every code keeps three bits.
QByteArray GifBytes(int W, int H)
{
    QByteArray b("GIF89a");
    // GIF stores its 16-bit numbers low byte first, so 30 becomes 1E 00.
    const auto word = [&b](int V) {
        b.append(char(V & 0xFF));
        b.append(char(V >> 8));
    };
    word(W);
    word(H);
    // The explicit length is needed because the text holds zero bytes, at which a plain C string
    // would end.
    b.append("\x80\x00\x00", 3); // a global table of two colours
    b.append("\x00\x00\xFF\xFF\xFF\xFF", 6);
    b.append(',');
    word(0);
    word(0);
    word(W);
    word(H);
    b.append('\0');
    b.append('\x02'); // minimum code size
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    // Packs three-bit codes into bytes, lowest bits first. The codes 4, 0, 0 fill nine bits: the
    // byte 0x04 goes out and one bit stays in acc for the next code.
    const auto code = [&](int C) {
        acc |= quint32(C) << bits;
        bits += 3;
        while (bits >= 8) {
            data.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < W * H; ++i) {
        // With a minimum code size of 2 the clear code is 4 and the end code is 5. Clearing before
        // each pair of pixels keeps the decoder's table from growing to the point where codes need
        // four bits.
        if (i % 2 == 0)
            code(4);
        code(0);
    }
    code(5);
    // The last codes rarely end on a byte boundary, and the bits left over, padded with zeros,
    // still have to be written or the end code could be lost.
    if (bits > 0)
        data.append(char(acc & 0xFF));
    // Image data goes out in blocks led by a length byte, so a block holds at most 255 bytes. For
    // 30x20 there are 300 clear codes, 600 pixels and one end code, or 2703 bits: 338 bytes in
    // blocks of 255 and 83.
    for (int i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        b.append(char(block.size()));
        b.append(block);
    }
    // A block of length zero closes the image data, and the semicolon closes the file.
    b.append('\0');
    b.append(';');
    return b;
}

// Rows of a point cell after the three cell rows.
enum { RowWidth = 3, RowHeight, RowBaseX, RowBaseY, RowImageType, RowPictureOrShape };

// How a point cell of the test library starts.
struct TCellSetup {
    // The cell and its shape have sizes of their own, so a test can make them differ and see which
    // one a command reads.
    float SizeX = 10, SizeY = 6;
    float ShapeWidth = 10, ShapeHeight = 6;
    qint32 ImageType = POINT_IMAGE_PICTURE;
    QByteArray Picture;
    qint32 Kind = 0;
};

// Drives the real main window over a library with one point symbol and one cell. Open writes that
// library to Dir and loads it through the window's own command, so tests work on the loaded copy
// and not on the objects they set up. Looping tests call Open and TearDown once per round.
class PointCells : public testing::Test {
protected:
    // Removed with everything in it when the fixture goes, so each test starts without files from
    // another.
    QTemporaryDir Dir;
    std::unique_ptr<TMainF> Form;

    void SetUp() override
    {
        UseTestFormatSettings();
        processEvents();
        // Values stored under this key by an earlier run could change how a new window behaves, so
        // the key goes before any window is created.
        TRegistry reg;
        reg.DeleteKey(QStringLiteral("\\Software\\Mirel Software"));
        ASSERT_TRUE(Dir.isValid());
    }

    void TearDown() override
    {
        // Form is null when Open was not reached, and also when a looping test has already called
        // TearDown itself and the framework calls it once more.
        if (Form)
            Form->SetModified(false);
        Form.reset();
    }

    // Opens a library of one point symbol with one cell and shows the cell in the grid (on its edit tab when
    // Tab is true).
    void Open(const TCellSetup &Setup, bool Tab = false)
    {
        // This library lives only until Open returns. Pointers into it must not be kept; Cell()
        // gives the cell that the window loaded.
        TSymbolLibrary_ lib;
        qint32 index = 0;
        lib.Points->AddNewSymbol("Tree", 1001, index);
        TSymbolItem_ *symbol = lib.Points->GetSymbol(0);
        // Add returns the new cell's index, which GetCell turns back into the cell for filling in.
        auto *cell = static_cast<TPointCell_ *>(symbol->GetCell(symbol->Add(symbol->CreateCell())));
        cell->SizeX = Setup.SizeX;
        cell->SizeY = Setup.SizeY;
        cell->Shape->Width = Setup.ShapeWidth;
        cell->Shape->Height = Setup.ShapeHeight;
        cell->ImageType = Setup.ImageType;
        cell->Data->SetBytes(Setup.Picture);
        cell->Kind = Setup.Kind;
        const QString file = Dir.filePath(QStringLiteral("lib.sli"));
        // Zero means success. A failed ASSERT leaves Open but not the test that called it, so the
        // first failure reported is the one to look at.
        ASSERT_EQ(lib.SaveToFile(file), 0);
        Form = std::make_unique<TMainF>();
        {
            // The inner block ends this script before the test creates its own.
            ModalScript script;
            script.file(file);
            Form->acOpenLib->trigger();
            ASSERT_TRUE(script.messages().isEmpty());
        }
        Form->show();
        // The tree holds the symbol under the root and the cell under the symbol. Going to the
        // cell's node is what puts the cell into the property grid.
        TNodePoint *node = Form->tvPoints->Root()->GetChild(0);
        node->SetExpanded(true);
        Form->tvPoints->GoToNode(node->GetChild(0));
        if (Tab)
            Form->acCellEdit->trigger();
        // Later checks rely on both facts: the grid shows this very cell, and merely opening and
        // selecting has not marked the library as modified.
        ASSERT_EQ(Form->PropObject().Cell(), Cell());
        ASSERT_FALSE(Form->Modified());
    }

    // Looked up anew on each call because the cell belongs to the window's library; a pointer kept
    // across TearDown would dangle.
    TPointCell_ *Cell() const { return Form->Library()->Points->GetSymbol(0)->GetCell(0); }
    // Gives nullptr when the cell has no edit tab, as after Open without Tab, or when the item
    // found is of another type.
    TPointEditTab_ *Tab() const
    {
        const int index = Form->EditItems()->IndexOfCell(Cell());
        return index >= 0 ? dynamic_cast<TPointEditTab_ *>(Form->EditItems()->GetItem(index)) : nullptr;
    }

    TPropertyEditor &Grid() { return *Form->PropEditor(); }
    QString RowText(int Row) { return Grid().Items().GetItem(Row)->GetValueText(); }
    QString RowCaption(int Row) { return Grid().Items().GetItem(Row)->Caption; }

    // Types Text into a row and commits it as Enter does; false when the value was refused.
    bool Type(int Row, const QString &Text)
    {
        // The row must be selected first, since the text goes to the editor of the current row.
        // EndPropEdit then validates and stores it. After a refusal the editor still holds the bad
        // text until the caller ends the edit.
        Grid().SelectItem(Row);
        Grid().SetEditText(Text, true, false);
        return Form->EndPropEdit();
    }

    // Presses the "..." button of a row.
    void PressButton(int Row)
    {
        // The grid has one button, which serves the selected row, so selecting comes before
        // clicking. A row without a button stops here with a failed assertion instead of a null
        // call.
        Grid().SelectItem(Row);
        ASSERT_NE(Grid().Button(), nullptr);
        Grid().Button()->click();
    }

    QString WriteFile(const QString &Name, const QByteArray &Bytes)
    {
        // Files go beside the library in Dir, and closing on return makes the bytes visible to the
        // code that loads them.
        const QString path = Dir.filePath(Name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(Bytes);
        return path;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Rows

TEST_F(PointCells, RowsShowTheCellAndCheckTypedSizesAndBasePoints)
{
    TCellSetup setup;
    setup.Picture = PictureBytes(4, 4, "PNG");
    setup.Kind = IMAGE_KIND_PNG;
    Open(setup);
    // Three cell rows come first and the six of the enum follow, so RowWidth = 3 and
    // RowPictureOrShape = 8 is the last index.
    ASSERT_EQ(Grid().Items().Count(), 9);
    // Captions are text keys that EnglishText resolves. The image type has no literal value here
    // because its text comes from the language file too; it is compared separately below.
    const struct {
        int Row;
        const char *Caption, *Text;
    } shown[] = {
        {RowWidth, "caSymLibWidth", "10.000"},       {RowHeight, "caSymLibHeight", "6.000"},
        {RowBaseX, "caSLPoEditBasePointH", "0.000"}, {RowBaseY, "caSLPoEditBasePointV", "0.000"},
        {RowImageType, "caGlyEditPointKind", nullptr}, {RowPictureOrShape, "caSymLibPrpsGroup02", "<PNG>"},
    };
    for (const auto &s : shown) {
        EXPECT_EQ(RowCaption(s.Row), EnglishText(QLatin1String(s.Caption))) << s.Row;
        if (s.Text) {
            EXPECT_EQ(RowText(s.Row), QLatin1String(s.Text)) << s.Row;
        }
    }
    EXPECT_EQ(RowText(RowImageType), EnglishText("caSymLibPointTypeFile"));
    EXPECT_EQ(Grid().Items().GetListItem(RowImageType)->Choices,
              QStringList({EnglishText("caSymLibPointTypeFile"), EnglishText("caSymLibPointTypeShape")}));
    EXPECT_TRUE(Grid().Items().GetItem(RowPictureOrShape)->HasButton);
    // The row cannot be typed into; its value changes through the button.
    EXPECT_TRUE(Grid().Items().GetItem(RowPictureOrShape)->ReadOnly);

    // Refused texts keep the cell and show their message with the typed text.
    const struct {
        // Sizes must be above zero, so "0" and "-2" get the message for positive numbers. Text
        // that is no number gets the other one, and so does 1e300, which does not fit into a
        // float.
        int Row;
        const char *Typed, *Key;
    } refused[] = {
        {RowWidth, "0", "msBadPlusNumberValue"},  {RowWidth, "-2", "msBadPlusNumberValue"},
        {RowHeight, "0", "msBadPlusNumberValue"}, {RowWidth, "abc", "msBadNumberValue"},
        {RowBaseX, "x1", "msBadNumberValue"},     {RowHeight, "1e300", "msBadNumberValue"},
    };
    for (const auto &r : refused) {
        ModalScript script;
        EXPECT_FALSE(Type(r.Row, QLatin1String(r.Typed))) << r.Typed;
        ASSERT_EQ(script.messages().size(), 1) << r.Typed;
        // The typed text is part of the message, so the user sees what was refused.
        EXPECT_EQ(script.messages().at(0).Text, EnglishMessage(r.Key, {QLatin1String(r.Typed)}));
        EXPECT_EQ(script.messages().at(0).Icon, 16);
        // Drops the refused text. Otherwise it would still be pending when the next case selects
        // its row.
        Grid().EndEdit(false);
    }
    EXPECT_FLOAT_EQ(Cell()->SizeX, 10);
    EXPECT_FLOAT_EQ(Cell()->SizeY, 6);
    EXPECT_FALSE(Form->Modified());

    // Accepted values go into the cell and into its shape, shown with three decimals.
    const struct {
        // Each row names the field it must change in the cell and the matching one in the shape
        // through member pointers, so a single loop checks both. Unlike the sizes, base points may
        // be negative, as -3.5 shows.
        int Row;
        const char *Typed, *Shown;
        float TPointCell_::*CellField;
        float TShapeDef_::*ShapeField;
        float Value;
    } accepted[] = {
        {RowWidth, "0.001", "0.001", &TPointCell_::SizeX, &TShapeDef_::Width, 0.001f},
        {RowHeight, "12.5", "12.500", &TPointCell_::SizeY, &TShapeDef_::Height, 12.5f},
        {RowBaseX, "-3.5", "-3.500", &TPointCell_::BaseX, &TShapeDef_::BaseX, -3.5f},
        {RowBaseY, "40", "40.000", &TPointCell_::BaseY, &TShapeDef_::BaseY, 40.0f},
    };
    for (const auto &a : accepted) {
        ModalScript script;
        EXPECT_TRUE(Type(a.Row, QLatin1String(a.Typed))) << a.Typed;
        EXPECT_TRUE(script.messages().isEmpty());
        EXPECT_EQ(RowText(a.Row), QLatin1String(a.Shown));
        EXPECT_FLOAT_EQ(Cell()->*a.CellField, a.Value) << a.Typed;
        // The arrow and the star bind tighter than the member pointer, so this reads the field of
        // the shape that Shape points to.
        EXPECT_FLOAT_EQ(*Cell()->Shape.*a.ShapeField, a.Value) << a.Typed;
    }
    EXPECT_TRUE(Form->Modified());
}

TEST_F(PointCells, ImageTypeSwitchesRowsAndKeepsPictureAndShape)
{
    TCellSetup setup;
    setup.Picture = PictureBytes(4, 4, "PNG");
    setup.Kind = IMAGE_KIND_PNG;
    Open(setup);
    const QString file = EnglishText("caSymLibPointTypeFile"), shape = EnglishText("caSymLibPointTypeShape");

    // The type already chosen changes nothing.
    EXPECT_TRUE(Type(RowImageType, file));
    // Committing the value already in place must not mark the library as modified.
    EXPECT_FALSE(Form->Modified());

    EXPECT_TRUE(Type(RowImageType, shape));
    EXPECT_EQ(Cell()->ImageType, POINT_IMAGE_SHAPE);
    EXPECT_TRUE(Form->Modified());
    // The last row changes its meaning with the image type, but the number of rows stays, so the
    // row constants hold for both types.
    ASSERT_EQ(Grid().Items().Count(), 9);
    EXPECT_EQ(RowCaption(RowPictureOrShape), EnglishText("caSymLibShapeElements"));
    EXPECT_EQ(RowText(RowPictureOrShape), EnglishText("caSymLibShapeElementsCnt") + ": 0");
    EXPECT_EQ(RowText(RowImageType), shape);
    // Switching to a shape hides the picture without deleting it, which is why switching back
    // further down can show it again.
    EXPECT_EQ(Cell()->Data->Length(), quint32(setup.Picture.size()));

    // Cleared so that the check after the next switch reports that switch and not the earlier one.
    Form->SetModified(false);
    EXPECT_TRUE(Type(RowImageType, file));
    EXPECT_EQ(Cell()->ImageType, POINT_IMAGE_PICTURE);
    EXPECT_TRUE(Form->Modified());
    EXPECT_EQ(RowCaption(RowPictureOrShape), EnglishText("caSymLibPrpsGroup02"));
    EXPECT_EQ(RowText(RowPictureOrShape), "<PNG>");

    // Without picture bytes the row says so.
    Cell()->Data->Clear();
    // The bytes were changed behind the grid's back, so the cell is shown again to renew the row's
    // text.
    Form->ShowProperties(TPropObject(static_cast<TSymbolCell_ *>(Cell())));
    EXPECT_EQ(RowText(RowPictureOrShape), EnglishText("caGlyEditPointNoImage"));
}

TEST_F(PointCells, PictureButtonLoadsThroughTheDialogAndSetsTheTabsPictureSize)
{
    // The edit tab is opened because the test also follows the picture size that the tab keeps.
    Open(TCellSetup(), true);
    ASSERT_NE(Tab(), nullptr);
    EXPECT_EQ(RowText(RowPictureOrShape), EnglishText("caGlyEditPointNoImage"));
    const QString gif = WriteFile(QStringLiteral("p.gif"), GifBytes(30, 20));
    qint32 w = 0, h = 0;
    // Makes sure the hand-built GIF decodes to 30x20 before the dialog is judged by it.
    PictureSizeOfBytes(IMAGE_KIND_GIF, FileContents(gif), w, h);
    ASSERT_EQ(QSize(w, h), QSize(30, 20));

    // Cancel leaves everything as it was.
    {
        ModalScript script([](QDialog &D) { click(D, "btCancel"); });
        PressButton(RowPictureOrShape);
    }
    // Nothing was loaded before Cancel, so the cell must still be without bytes and the library
    // unmodified.
    EXPECT_EQ(Cell()->Data->Length(), 0u);
    EXPECT_FALSE(Form->Modified());

    {
        ModalScript script([](QDialog &D) {
            click(D, "acOpenImg");
            click(D, "btOK");
        });
        script.file(gif);
        PressButton(RowPictureOrShape);
    }
    EXPECT_EQ(Cell()->Kind, IMAGE_KIND_GIF);
    EXPECT_EQ(RowText(RowPictureOrShape), "<GIF>");
    // The tab's picture size has to follow the newly loaded file, 30x20, although the cell keeps
    // its own size.
    EXPECT_EQ(Tab()->PictureWidth, 30);
    EXPECT_EQ(Tab()->PictureHeight, 20);
    EXPECT_TRUE(Form->Modified());
    // The other rows stay.
    EXPECT_EQ(RowText(RowWidth), "10.000");
}

TEST_F(PointCells, ShapeEditorResultGivesSizeAndBasePoint)
{
    TCellSetup setup;
    setup.ImageType = POINT_IMAGE_SHAPE;
    Open(setup);
    EXPECT_EQ(RowText(RowPictureOrShape), EnglishText("caSymLibShapeElementsCnt") + ": 0");
    // Plays the user's part in the shape editor: it changes the editor's shape directly, adds one
    // rectangle and presses OK. The values differ from the cell's 10x6 and base point 0,0, so the
    // transfer can be seen.
    const auto edit = [](QDialog &D) {
        TEditShapeF &f = static_cast<TEditShapeF &>(D);
        f.FShape->BaseX = 2.5f;
        f.FShape->BaseY = -1;
        f.FShape->Width = 8;
        f.FShape->Height = 4;
        // The new element is created for the same list it is then added to.
        f.FShape->Elements->Add(CreateShapeElement(SHAPE_KIND_RECT, f.FShape->Elements.get()));
        click(D, "btOK");
    };

    // Cancel changes nothing.
    {
        ModalScript script([](QDialog &D) { click(D, "btCancel"); });
        PressButton(RowPictureOrShape);
    }
    EXPECT_FALSE(Form->Modified());
    EXPECT_FLOAT_EQ(Cell()->SizeX, 10);

    // The row's button and the page's command both take the edited shape's values into the cell.
    for (bool button : {true, false}) {
        Form->SetModified(false);
        // Each round adds one element, so without this the second round would count 2 instead of
        // 1.
        Cell()->Shape->Elements->Clear();
        ModalScript script(edit);
        if (button)
            PressButton(RowPictureOrShape);
        else
            Form->acPointEdit->trigger();
        EXPECT_FLOAT_EQ(Cell()->BaseX, 2.5f) << button;
        EXPECT_FLOAT_EQ(Cell()->BaseY, -1) << button;
        EXPECT_FLOAT_EQ(Cell()->SizeX, 8) << button;
        EXPECT_FLOAT_EQ(Cell()->SizeY, 4) << button;
        // The stored preview no longer matches the edited shape and must be marked for redrawing.
        EXPECT_EQ(Cell()->PreviewInvalid, 1);
        EXPECT_TRUE(Form->Modified());
        // The grid must show the new values at once, without the cell being selected again.
        EXPECT_EQ(RowText(RowBaseX), "2.500");
        EXPECT_EQ(RowText(RowBaseY), "-1.000");
        EXPECT_EQ(RowText(RowWidth), "8.000");
        EXPECT_EQ(RowText(RowPictureOrShape), EnglishText("caSymLibShapeElementsCnt") + ": 1");
    }
}

TEST_F(PointCells, UnknownImageTypeShowsTheShapeRowThatOpensNothing)
{
    TCellSetup setup;
    // 2 is neither of the two image types the row offers.
    setup.ImageType = 2;
    Open(setup);
    // The odd value must survive saving and loading; otherwise the checks below would run on an
    // ordinary type.
    ASSERT_EQ(Cell()->ImageType, 2);
    EXPECT_EQ(RowCaption(RowPictureOrShape), EnglishText("caSymLibShapeElements"));
    ModalScript script; // a shape editor or dialog would fail the test
    PressButton(RowPictureOrShape);
    Form->acPointEdit->trigger();
    EXPECT_TRUE(script.formsShown().isEmpty());
    EXPECT_FALSE(Form->Modified());
}

// ---------------------------------------------------------------------------------------------------------------
// Commands

TEST_F(PointCells, BasePointCommandsSetCellAndShapeFromTheirOwnSizes)
{
    TCellSetup setup;
    // The shape is made smaller than the cell so that the two results differ. For bottom centre
    // the cell gets (10 / 2, 6) = (5, 6) and the shape (8 / 2, 4) = (4, 4).
    setup.ShapeWidth = 8;
    setup.ShapeHeight = 4;
    Open(setup, true);
    const struct {
        // Holds a pointer to the window's member rather than an action, so the table does not
        // depend on one window object.
        QAction *TMainF::*Action;
        float X, Y, ShapeX, ShapeY;
    } cases[] = {
        {&TMainF::acPointTL, 0, 0, 0, 0},  {&TMainF::acPointTC, 5, 0, 4, 0},  {&TMainF::acPointTR, 10, 0, 8, 0},
        {&TMainF::acPointML, 0, 3, 0, 2},  {&TMainF::acPointMC, 5, 3, 4, 2},  {&TMainF::acPointMR, 10, 3, 8, 2},
        {&TMainF::acPointBL, 0, 6, 0, 4},  {&TMainF::acPointBC, 5, 6, 4, 4},  {&TMainF::acPointBR, 10, 6, 8, 4},
    };
    for (const auto &c : cases) {
        Form->SetModified(false);
        (Form.get()->*c.Action)->trigger();
        const std::string name = (Form.get()->*c.Action)->objectName().toStdString();
        EXPECT_FLOAT_EQ(Cell()->BaseX, c.X) << name;
        EXPECT_FLOAT_EQ(Cell()->BaseY, c.Y) << name;
        EXPECT_FLOAT_EQ(Cell()->Shape->BaseX, c.ShapeX) << name;
        EXPECT_FLOAT_EQ(Cell()->Shape->BaseY, c.ShapeY) << name;
        EXPECT_EQ(RowText(RowBaseX), PropNumberText(c.X, 10, 3)) << name;
        EXPECT_TRUE(Form->Modified()) << name;
        // Moving the base point must leave the size alone.
        EXPECT_FLOAT_EQ(Cell()->SizeX, 10);
    }

    // The page's buttons and the palette of the popup show the nine base-point pictures and reach the same
    // commands.
    TImageList pictures;
    BuildBasePointImages(pictures);
    ASSERT_EQ(pictures.Count(), 9);
    // Rendering at 16x16 and converting to one pixel format lets the images be compared directly;
    // the same picture in two formats need not compare equal.
    const auto pixels = [](const QIcon &Icon) {
        return Icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // Listed row by row from top left to bottom right, so that index i matches picture i and
    // palette cell i.
    QToolButton *pageButtons[] = {Form->btPTL, Form->btPTC, Form->btPTR, Form->btPML, Form->btPMC,
                                  Form->btPMR, Form->btPBL, Form->btPBC, Form->btPBR};
    auto *palette = Form->tbPointBasePoint->findChild<QWidget *>(QStringLiteral("TBXToolPalette1"));
    ASSERT_NE(palette, nullptr);
    for (int i = 0; i < 9; ++i) {
        const QImage expected = pictures.Image(i).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(pixels(pageButtons[i]->icon()), expected) << i;
        // Palette cells are numbered by row * 3 + column, the order the pictures use.
        auto *cell = palette->findChild<QToolButton *>(QStringLiteral("TBXToolPalette1Cell%1").arg(i));
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_EQ(pixels(cell->icon()), expected) << i;
    }
    Form->btPBC->click();
    EXPECT_FLOAT_EQ(Cell()->BaseX, 5);
    EXPECT_FLOAT_EQ(Cell()->BaseY, 6);
    click(*palette, QStringLiteral("TBXToolPalette1Cell2")); // row 0, column 2
    EXPECT_FLOAT_EQ(Cell()->BaseX, 10);
    EXPECT_FLOAT_EQ(Cell()->BaseY, 0);
    // The column comes first and the row second: (0, 1) is middle left, which gives the base point
    // 0 and 6 / 2 = 3.
    Form->TBXToolPalette1CellClick(0, 1);
    EXPECT_FLOAT_EQ(Cell()->BaseX, 0);
    EXPECT_FLOAT_EQ(Cell()->BaseY, 3);

    // A refused value in the grid blocks the command.
    {
        ModalScript script;
        // The bad width is typed but not committed. The command has to finish the pending edit
        // first, and as that fails with a message it must not go on to set the base point to 10,
        // 6.
        Grid().SelectItem(RowWidth);
        Grid().SetEditText(QStringLiteral("-1"), true, false);
        Form->acPointBR->trigger();
        EXPECT_EQ(script.messages().size(), 1);
    }
    // Still middle left from the call before, so bottom right was not applied.
    EXPECT_FLOAT_EQ(Cell()->BaseX, 0);
    EXPECT_FLOAT_EQ(Cell()->SizeX, 10);
}

TEST_F(PointCells, SizeFitsThePicturesProportionsOnlyWhenItHasPixels)
{
    // Only the first entry has pixels to take proportions from. The others are empty, undecodable,
    // or a metafile whose size is not known here.
    const struct {
        QByteArray Bytes;
        qint32 Kind;
        bool Fits;
    } pictures[] = {
        {PictureBytes(200, 100, "PNG"), IMAGE_KIND_PNG, true},
        {QByteArray(), IMAGE_KIND_PNG, false},
        {QByteArray("not a picture"), IMAGE_KIND_PNG, false},
        {QByteArray("\xD7\xCD\xC6\x9A metafile"), IMAGE_KIND_WMF, false},
    };
    for (const auto &p : pictures) {
        TCellSetup setup;
        setup.SizeX = 7;
        setup.SizeY = 10;
        setup.Picture = p.Bytes;
        setup.Kind = p.Kind;
        Open(setup);
        // A non-zero base point shows whether fitting the size moves it as a side effect.
        Cell()->BaseX = 1;
        Form->acPointWidth->trigger();
        // The width follows from the height and the proportions: 10 * 200 / 100 = 20. Without
        // pixels the 7 stays.
        EXPECT_FLOAT_EQ(Cell()->SizeX, p.Fits ? 20 : 7) << p.Kind;
        EXPECT_EQ(Form->Modified(), p.Fits);
        if (p.Fits) {
            EXPECT_EQ(RowText(RowWidth), "20.000");
            // The height is already right for a width of 20, since 20 * 100 / 200 = 10. Only after
            // the width becomes 30 does the command change it, to 15.
            Form->acPointHeight->trigger();
            EXPECT_FLOAT_EQ(Cell()->SizeY, 10);
            Cell()->SizeX = 30;
            Form->acPointHeight->trigger();
            EXPECT_FLOAT_EQ(Cell()->SizeY, 15);
            EXPECT_EQ(RowText(RowHeight), "15.000");
        } else {
            Form->acPointHeight->trigger();
            EXPECT_FLOAT_EQ(Cell()->SizeY, 10);
            EXPECT_FALSE(Form->Modified());
        }
        EXPECT_FLOAT_EQ(Cell()->BaseX, 1);
        // Closes the window so that the next round's Open starts afresh; the framework's own
        // TearDown then finds no window.
        TearDown();
    }
}

TEST_F(PointCells, OpenPictureLoadsTheFileAndSizesAnEmptyCell)
{
    const QString png = WriteFile(QStringLiteral("p.png"), PictureBytes(64, 32, "PNG"));
    // A cell without a size takes the picture's pixels as its size, 64x32. A cell that has one
    // keeps it, even though 5x5 does not match the picture's proportions.
    const struct {
        float Size, ExpectedX, ExpectedY;
    } cases[] = {{0, 64, 32}, {5, 5, 5}};
    for (const auto &c : cases) {
        TCellSetup setup;
        setup.SizeX = setup.SizeY = c.Size;
        Open(setup, true);
        ModalScript script;
        script.file(png);
        Form->acOpenPicture->trigger();
        ASSERT_EQ(script.fileDialogs().size(), 1);
        EXPECT_EQ(script.fileDialogs().at(0).Filter,
                  "All images|*.emf;*.wmf;*.bmp;*.jpg;*.jpeg;*.png;*.gif|Vector images|*.emf;*.wmf|Bitmap images|"
                  "*.bmp;*.jpg;*.jpeg;*.png;*.gif|EMF |*.emf|WMF|*.wmf|BMP|*.bmp|JPEG|*.jpg;*.jpeg|PNG|*.png|GIF|*.gif");
        // The file's bytes are stored as they are and not encoded again.
        EXPECT_EQ(Cell()->Data->Bytes(), FileContents(png));
        EXPECT_EQ(Cell()->Kind, IMAGE_KIND_PNG);
        EXPECT_FLOAT_EQ(Cell()->SizeX, c.ExpectedX);
        EXPECT_FLOAT_EQ(Cell()->SizeY, c.ExpectedY);
        EXPECT_EQ(RowText(RowWidth), PropNumberText(c.ExpectedX, 15, 3));
        // The tab takes the picture's pixel size in both rounds, whatever the cell's own size is.
        EXPECT_EQ(Tab()->PictureWidth, 64);
        EXPECT_EQ(Tab()->PictureHeight, 32);
        EXPECT_EQ(RowText(RowPictureOrShape), "<PNG>");
        EXPECT_TRUE(Form->Modified());
        TearDown();
    }
}

TEST_F(PointCells, OpenPictureLeavesTheCellForBadFilesAndCancel)
{
    TCellSetup setup;
    // A zero size would be replaced by the picture's on a successful load, so it also reveals a
    // load that should not have happened.
    setup.SizeX = setup.SizeY = 0;
    setup.Picture = PictureBytes(4, 4, "BMP");
    setup.Kind = IMAGE_KIND_BMP;
    Open(setup);
    const QString missing = Dir.filePath(QStringLiteral("missing.png"));
    const QString garbage = WriteFile(QStringLiteral("bad.png"), QByteArray("no pixels here"));
    const QString empty = WriteFile(QStringLiteral("empty.gif"), QByteArray());
    // The null string stands for pressing Cancel in the file dialog. The empty file exists but
    // holds no bytes, and it is passed over as quietly as the missing one.
    for (const QString &name : {missing, garbage, empty, QString()}) {
        ModalScript script;
        if (name.isNull())
            script.cancelFile();
        else
            script.file(name);
        Form->acOpenPicture->trigger();
        // A file that holds no picture is refused with a message naming it; the others end without a word.
        if (name == garbage) {
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_TRUE(script.messages().at(0).Text.contains(garbage)) << script.messages().at(0).Text.toStdString();
        } else {
            EXPECT_TRUE(script.messages().isEmpty());
        }
        // Bytes, kind, size and the modified mark are checked together, because a load that
        // stopped halfway could change one and not the others.
        EXPECT_EQ(Cell()->Data->Bytes(), setup.Picture) << name.toStdString();
        EXPECT_EQ(Cell()->Kind, IMAGE_KIND_BMP);
        EXPECT_FLOAT_EQ(Cell()->SizeX, 0);
        EXPECT_FALSE(Form->Modified());
        EXPECT_EQ(RowText(RowPictureOrShape), "<BMP>");
    }
    // A metafile is kept as it is, though its pixels are not known here: the size stays.
    const QString wmf = WriteFile(QStringLiteral("m.wmf"), QByteArray("\xD7\xCD\xC6\x9A metafile"));
    ModalScript script;
    script.file(wmf);
    Form->acOpenPicture->trigger();
    EXPECT_EQ(Cell()->Kind, IMAGE_KIND_WMF);
    EXPECT_EQ(RowText(RowPictureOrShape), "<WMF>");
    // An empty cell would take its size from the picture, but without known pixels there is
    // nothing to take, so it stays 0.
    EXPECT_FLOAT_EQ(Cell()->SizeX, 0);
    EXPECT_TRUE(Form->Modified());
}

TEST_F(PointCells, ExportWritesThePictureUnderItsKindsExtension)
{
    TCellSetup setup;
    setup.Picture = PictureBytes(4, 4, "PNG");
    setup.Kind = IMAGE_KIND_PNG;
    Open(setup);
    // This command puts the kind's extension in place of the chosen one, so x.dat becomes x.png.
    // The dialog's own export differs: it keeps an extension that the user typed.
    const struct {
        const char *Chosen, *Written;
    } cases[] = {{"x.dat", "x.png"}, {"plain", "plain.png"}, {"y.png", "y.png"}};
    for (const auto &c : cases) {
        ModalScript script;
        script.file(Dir.filePath(QLatin1String(c.Chosen)));
        Form->acExportPicture->trigger();
        ASSERT_EQ(script.fileDialogs().size(), 1);
        EXPECT_EQ(script.fileDialogs().at(0).Filter, "*.png|*.png");
        EXPECT_TRUE(script.fileDialogs().at(0).OverwritePrompt);
        EXPECT_EQ(FileContents(Dir.filePath(QLatin1String(c.Written))), setup.Picture) << c.Chosen;
        // The file must not appear under the chosen name as well.
        EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("x.dat"))));
    }
    // btPSaveImageClick runs the same command.
    {
        ModalScript script;
        script.file(Dir.filePath(QStringLiteral("z")));
        Form->btPSaveImageClick();
        EXPECT_EQ(FileContents(Dir.filePath(QStringLiteral("z.png"))), setup.Picture);
    }
    // A folder that cannot be written gives an error, not a silent loss.
    {
        ModalScript script;
        // The parent folders do not exist, so creating the file fails.
        script.file(Dir.filePath(QStringLiteral("no/such/folder/p.png")));
        Form->acExportPicture->trigger();
        EXPECT_EQ(script.messages().size(), 1);
    }
    // Without picture bytes there is nothing to export: no dialog.
    Cell()->Data->Clear();
    ModalScript script;
    Form->acExportPicture->trigger();
    EXPECT_TRUE(script.fileDialogs().isEmpty());
    // Exporting reads the cell and must not count as a change to the library.
    EXPECT_FALSE(Form->Modified());
}

TEST_F(PointCells, PopupShowsTheEntriesOfTheCellsImageType)
{
    // These four commands make sense for a picture only, and they are shown or hidden together.
    const auto pictureEntries = [](TMainF &F) {
        return QList<QAction *>{F.acOpenPicture, F.acExportPicture, F.acPointWidth, F.acPointHeight};
    };
    for (qint32 type : {POINT_IMAGE_SHAPE, POINT_IMAGE_PICTURE}) {
        TCellSetup setup;
        setup.ImageType = type;
        Open(setup);
        // Sends the signal that Qt gives before a menu opens, so the entries are updated without a
        // popup that would wait for input.
        emit Form->pmPointCell->aboutToShow();
        const bool picture = type == POINT_IMAGE_PICTURE;
        for (QAction *a : pictureEntries(*Form))
            EXPECT_EQ(a->isVisible(), picture) << a->objectName().toStdString();
        // Editing the shape is the counterpart: it is visible exactly when the picture commands
        // are not.
        EXPECT_EQ(Form->acPointEdit->isVisible(), !picture);
        EXPECT_TRUE(Form->tbPointBasePoint->menuAction()->isVisible());
        // Another object leaves the entries as they are.
        Form->ShowProperties(TPropObject(Form->Library()->Points->GetSymbol(0)));
        Form->pmPointCellPopup();
        EXPECT_EQ(Form->acPointEdit->isVisible(), !picture);
        TearDown();
    }
}

} // namespace
