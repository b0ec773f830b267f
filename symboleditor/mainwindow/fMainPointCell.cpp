// Point cells: their rows in the property panel (size, base point, picture or shape, and the row that opens the
// picture dialog or the shape editor) and the commands of the point cell page (the nine base-point positions, the
// size fitted to the picture, loading and exporting the picture, the shape editor and the page's popup menu).
//
// Size and base point are held twice, in the cell and in its shape; the rows write both, the shape editor's
// result is copied back into the cell.
#include "symboleditor/mainwindow/fMain.h"

#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "symboleditor/dialogs/fImage.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/fEditShape.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uFileStreamEx.h"
#include "symbolmodel/uSymObjects8Data.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "symbolmodel/uSymObjects8Symbols.h"

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>
#include <cfloat>
#include <cmath>

namespace {

// The first key must stay the picture type: PointCellValueChange compares the chosen text with it
// and takes another known choice for a shape.
const QStringList ImageTypeKeys = {QStringLiteral("caSymLibPointTypeFile"), QStringLiteral("caSymLibPointTypeShape")};

// The filter of the picture open dialog.
const QString PictureFilter = QStringLiteral(
    "All images|*.emf;*.wmf;*.bmp;*.jpg;*.jpeg;*.png;*.gif|Vector images|*.emf;*.wmf|Bitmap images|"
    "*.bmp;*.jpg;*.jpeg;*.png;*.gif|EMF |*.emf|WMF|*.wmf|BMP|*.bmp|JPEG|*.jpg;*.jpeg|PNG|*.png|GIF|*.gif");

// Used both when the row is built and after the shape editor closes, so the element count reads
// the same in both places.
QString ShapeRowText(IMRLanguageManager *Language, const TPointCell_ *Cell)
{
    return PropText(Language, QStringLiteral("caSymLibShapeElementsCnt")) + QStringLiteral(": ")
        + PropNumberText(Cell->Shape->Elements->Count(), 10, 0);
}

// Goes by the number of bytes alone, so bytes that cannot be decoded count as a picture too.
bool HasPicture(const TPointCell_ *Cell)
{
    return Cell->Data->Length() > 0;
}

// The name with its extension replaced by Ext, or Ext appended when it has none.
QString WithExtension(const QString &FileName, const QString &Ext)
{
    // A dot counts only after the last separator of either kind. In "a.b/pic" the dot belongs to
    // the folder, so ".png" is appended and gives "a.b/pic.png". With neither dot nor separator
    // both positions are -1, and the extension is appended as well.
    const qsizetype slash = qMax(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? FileName.left(dot) : FileName) + Ext;
}

// A typed length the cell can hold: a single-precision number, never infinite.
bool FitsSingle(double Value)
{
    // The comparison is also false for a value that is not a number, so such a value is turned
    // down too.
    return std::fabs(Value) <= double(FLT_MAX);
}

// Marks the preview of the cell and that of its owner as out of date; a cell without an owner
// marks only its own.
void InvalidatePointCell(TPointCell_ *Cell)
{
    Cell->PreviewInvalid = 1;
    if (Cell->Owner)
        Cell->Owner->PreviewInvalid = 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Rows

void TMainF::ShowPointCellProperties(TPointCell_ *Cell)
{
    // Adds the point rows after the common ones of ShowCellProperties and records the index of
    // each. PointCellValueChange and PointCellButtonClick recognise a row by these indexes alone,
    // so a new row needs its own field.
    IMRLanguageManager *lm = FLanguage.get();
    TPropertyList &rows = FPropEditor->Items();
    const auto number = [&](const char *Key, float Value) {
        return rows.AddValueItem(PropText(lm, QLatin1String(Key)), PropNumberText(Value, 15, 3), false, false, 0,
                                 -1);
    };
    FPointWidthRow = number("caSymLibWidth", Cell->SizeX);
    FPointHeightRow = number("caSymLibHeight", Cell->SizeY);
    FPointBaseXRow = number("caSLPoEditBasePointH", Cell->BaseX);
    FPointBaseYRow = number("caSLPoEditBasePointV", Cell->BaseY);
    qint32 line = 0;
    // The call sets line to the entry to select. A stored type that no key names can have an entry
    // too, which is why PointCellValueChange asks PropUnknownChoice first.
    const QString choices = PropChoicesWithValue(lm, ImageTypeKeys, Cell->ImageType, line);
    FPointImageTypeRow =
        rows.AddListItem(PropText(lm, QStringLiteral("caGlyEditPointKind")), choices, line, false, false, 0, -1);
    // Only one of the two rows is added below. Without the reset the other field would keep its
    // index from an earlier build and could match an unrelated row.
    FPointPictureRow = -1;
    FPointShapeRow = -1;
    if (Cell->ImageType == POINT_IMAGE_PICTURE)
        FPointPictureRow = AddPropPictureRow(*FPropEditor, lm, Cell->Kind, HasPicture(Cell));
    else
        FPointShapeRow = rows.AddValueItem(PropText(lm, QStringLiteral("caSymLibShapeElements")),
                                           ShapeRowText(lm, Cell), true, true, 0, -1);
}

// Finds the row by its recorded index, checks the text, and only then writes the cell, so a
// refused text changes nothing. CellValueChange also passes on the indexes of the common rows;
// these match no branch here.
void TMainF::PointCellValueChange(TPointCell_ *Cell, int Index, const QString &OldText, QString &NewText,
                                  bool &Accept)
{
    (void)OldText;
    if (Index < 0)
        return;
    // A number the cell can hold: a finite single-precision value.
    const auto CheckLength = [this](const QString &Text, double &Value) {
        // CheckNumber has already shown its message, so a second one must not follow.
        if (!CheckNumber(Text, Value))
            return false;
        if (FitsSingle(Value))
            return true;
        ShowValueError(QStringLiteral("msBadNumberValue"), Text);
        return false;
    };
    if (Index == FPointWidthRow || Index == FPointHeightRow) {
        double value = 0;
        if (!CheckLength(NewText, value)) {
            RefuseValue(Index, Accept);
            return;
        }
        // A size must be greater than zero; 0 and negative numbers get a message of their own.
        if (value <= 0) {
            ShowValueError(QStringLiteral("msBadPlusNumberValue"), NewText);
            RefuseValue(Index, Accept);
            return;
        }
        if (Index == FPointWidthRow) {
            Cell->SizeX = float(value);
            Cell->Shape->Width = float(value);
        } else {
            Cell->SizeY = float(value);
            Cell->Shape->Height = float(value);
        }
        // The grid receives the formatted number through this reference in place of the text as
        // typed.
        NewText = PropNumberText(value, 15, 3);
        RefreshSelected(true);
        FModified = true;
    } else if (Index == FPointBaseXRow || Index == FPointBaseYRow) {
        // Unlike a size, a base point may be zero or negative. It may also exceed the size, so it
        // can lie outside the cell.
        double value = 0;
        if (!CheckLength(NewText, value)) {
            RefuseValue(Index, Accept);
            return;
        }
        if (Index == FPointBaseXRow) {
            Cell->BaseX = float(value);
            Cell->Shape->BaseX = float(value);
        } else {
            Cell->BaseY = float(value);
            Cell->Shape->BaseY = float(value);
        }
        NewText = PropNumberText(value, 15, 3);
        RefreshSelected(true);
        FModified = true;
    } else if (Index == FPointImageTypeRow) {
        qint32 kept = 0;
        // Must come before the comparison below, which would take such a text for the shape type
        // and overwrite the stored one.
        if (PropUnknownChoice(FLanguage.get(), ImageTypeKeys, NewText, kept))
            return; // the line of a stored type no choice names keeps it
        const QLocale locale;
        const QString file = PropText(FLanguage.get(), ImageTypeKeys[0]);
        const qint32 type = locale.toLower(NewText) == locale.toLower(file) ? POINT_IMAGE_PICTURE : POINT_IMAGE_SHAPE;
        // Choosing the current type again leaves the cell, the rows and the modified flag
        // untouched.
        if (type == Cell->ImageType)
            return;
        // Picture bytes and shape both stay in the cell: the type only chooses which one is drawn.
        Cell->ImageType = type;
        // The last row differs between the two types, so the grid is refilled, and
        // FPointPictureRow and FPointShapeRow are assigned anew.
        ShowProperties(FPropObject);
        RefreshSelected(true);
        FModified = true;
    }
}

// The picture row opens the picture dialog and the shape row the shape editor, each only while the
// cell is of the matching type. When either returns false, nothing is refreshed or marked as
// modified.
void TMainF::PointCellButtonClick(TPointCell_ *Cell, int Index)
{
    // FPointPictureRow or FPointShapeRow is -1 while its row is not shown, so a negative index
    // would otherwise match it.
    if (Index < 0)
        return;
    if (Index == FPointPictureRow && Cell->ImageType == POINT_IMAGE_PICTURE) {
        if (!EditPointPicture(this, FLanguage.get(), Cell))
            return;
        FModified = true;
        // An open tab of this cell holds its own copy of the picture's pixel size, which must be
        // taken anew after the picture changed. A negative index means that the cell has no tab.
        const int tab = FEditItems->IndexOfCell(Cell);
        if (tab >= 0)
            if (auto *point = dynamic_cast<TPointEditTab_ *>(FEditItems->GetItem(tab)))
                Cell->GetPictureSize(point->PictureWidth, point->PictureHeight);
        SetPointRowText(FPointPictureRow, PictureRowText(FLanguage.get(), Cell->Kind, HasPicture(Cell)));
        // Selecting the current row again loads its new text into the editor.
        FPropEditor->SelectItem(FPropEditor->ItemIndex());
        FPropEditor->Invalidate();
        RefreshSelected(true);
    } else if (Index == FPointShapeRow && Cell->ImageType == POINT_IMAGE_SHAPE) {
        // Size type 0 passes the zoom to the shape editor, any other size type the scale.
        const qint32 zoomOrScale = Cell->SizeType == 0 ? FZoom : FScale;
        if (!EditShapeDef(this, Cell->Shape.get(), Cell->SizeType, zoomOrScale, FRelScale, FLanguage.get(), true))
            return;
        Cell->BaseX = Cell->Shape->BaseX;
        Cell->BaseY = Cell->Shape->BaseY;
        Cell->SizeX = Cell->Shape->Width;
        Cell->SizeY = Cell->Shape->Height;
        // ShowProperties leaves the rows alone while FLockUpdate is set; this line keeps the
        // element count right even then.
        SetPointRowText(FPointShapeRow, ShapeRowText(FLanguage.get(), Cell));
        InvalidatePointCell(Cell);
        ShowProperties(FPropObject);
        RefreshSelected(true);
        FModified = true;
    }
}

// Replaces the text of one row without a rebuild. An index of -1, one past the end, or a row that
// is not a value row is ignored, so callers need not know which rows are shown. They repaint or
// rebuild the grid afterwards.
void TMainF::SetPointRowText(int Row, const QString &Text)
{
    if (Row < 0 || Row >= FPropEditor->Items().Count())
        return;
    if (TPropertyValueItem *item = FPropEditor->Items().GetValueItem(Row))
        item->SetValue(Text);
}

// ---------------------------------------------------------------------------------------------------------------
// Commands

void TMainF::ConnectPointCommands()
{
    // Handler is captured by value because the connection outlives this call. Each call of
    // ConnectPointCommands adds connections, so a second one would make the bound commands run
    // twice per trigger.
    const auto bind = [this](QAction *Action, void (TMainF::*Handler)()) {
        connect(Action, &QAction::triggered, this,
                [this, Handler]() { Guarded([this, Handler]() { (this->*Handler)(); }); });
    };
    bind(acPointTL, &TMainF::acPointTLExecute);
    bind(acPointTC, &TMainF::acPointTCExecute);
    bind(acPointTR, &TMainF::acPointTRExecute);
    bind(acPointML, &TMainF::acPointMLExecute);
    bind(acPointMC, &TMainF::acPointMCExecute);
    bind(acPointMR, &TMainF::acPointMRExecute);
    bind(acPointBL, &TMainF::acPointBLExecute);
    bind(acPointBC, &TMainF::acPointBCExecute);
    bind(acPointBR, &TMainF::acPointBRExecute);
    bind(acPointWidth, &TMainF::acPointWidthExecute);
    bind(acPointHeight, &TMainF::acPointHeightExecute);
    bind(acOpenPicture, &TMainF::acOpenPictureExecute);
    bind(acExportPicture, &TMainF::acExportPictureExecute);
    bind(acPointEdit, &TMainF::acPointEditExecute);
    // The signal comes before the menu is displayed, so the entries already match the type of the
    // cell when it appears.
    connect(pmPointCell, &QMenu::aboutToShow, this, [this]() { Guarded([this]() { pmPointCellPopup(); }); });

    // The submenu holds the base points as a 3 x 3 palette in place of nine plain entries.
    tbPointBasePoint->clear();
    TBXToolPalette1 = new QWidget(tbPointBasePoint);
    TBXToolPalette1->setObjectName(QStringLiteral("TBXToolPalette1"));
    auto *grid = new QGridLayout(TBXToolPalette1);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(1);
    // The buttons are numbered row by row, as in SetPointBasePoint: i = 5 gives column 2 and row
    // 1, the middle of the right edge. The icons must follow the same order.
    for (int i = 0; i < 9; ++i) {
        auto *cell = new QToolButton(TBXToolPalette1);
        cell->setObjectName(QStringLiteral("TBXToolPalette1Cell%1").arg(i));
        cell->setAutoRaise(true);
        cell->setIcon(BasePointImages().Icon(i));
        const int col = i % 3, row = i / 3;
        connect(cell, &QToolButton::clicked, this, [this, col, row]() {
            // A click on a widget inside a menu does not close the menu, so it is closed here,
            // before the command can show a message.
            pmPointCell->close();
            TBXToolPalette1CellClick(col, row);
        });
        grid->addWidget(cell, row, col);
    }
    // The action takes ownership of the palette widget once it is set as the default widget.
    auto *palette = new QWidgetAction(tbPointBasePoint);
    palette->setDefaultWidget(TBXToolPalette1);
    tbPointBasePoint->addAction(palette);
}

// Every command but the shape editing first ends the grid's edit; a refused value stops it.
#define POINT_PROLOGUE_OR_RETURN()                                                                                 \
    if (!EndPropEdit()) {                                                                                          \
        ReselectRefusedRow();                                                                                      \
        return;                                                                                                    \
    }

// Position runs from 0 at the upper left to 8 at the lower right, row by row. For a cell 4 wide
// and 2 high, position 5 gives column 2 and row 1, hence the base point 4, 1.
void TMainF::SetPointBasePoint(int Position)
{
    // The edit must end first: the open text may be a new width or height, from which the base
    // point is computed below.
    POINT_PROLOGUE_OR_RETURN();
    auto *cell = dynamic_cast<TPointCell_ *>(FPropObject.Cell());
    if (!cell)
        return;
    // Column 0, 1, 2: left edge, middle, right edge; row 0, 1, 2: upper edge, middle, lower edge.
    const int col = Position % 3, row = Position / 3;
    const auto at = [](int Step, float Size) { return Step == 0 ? 0.0f : Step == 1 ? Size / 2 : Size; };
    cell->BaseX = at(col, cell->SizeX);
    cell->BaseY = at(row, cell->SizeY);
    // Computed from the shape's own size, not copied from the cell, so the point lies on the
    // chosen spot of the shape even where the two sizes differ.
    cell->Shape->BaseX = at(col, cell->Shape->Width);
    cell->Shape->BaseY = at(row, cell->Shape->Height);
    FModified = true;
    PointBasePointChanged();
}

void TMainF::acPointTLExecute() { SetPointBasePoint(0); }
void TMainF::acPointTCExecute() { SetPointBasePoint(1); }
void TMainF::acPointTRExecute() { SetPointBasePoint(2); }
void TMainF::acPointMLExecute() { SetPointBasePoint(3); }
void TMainF::acPointMCExecute() { SetPointBasePoint(4); }
void TMainF::acPointMRExecute() { SetPointBasePoint(5); }
void TMainF::acPointBLExecute() { SetPointBasePoint(6); }
void TMainF::acPointBCExecute() { SetPointBasePoint(7); }
void TMainF::acPointBRExecute() { SetPointBasePoint(8); }

// Triggers the action instead of calling the handler, so the palette takes the same route as the
// command, and a disabled action stays without effect. Column 1 in row 2 gives entry 7, acPointBC,
// which calls SetPointBasePoint(7); the order of the array must match those numbers.
void TMainF::TBXToolPalette1CellClick(int Col, int Row)
{
    if (Col < 0 || Col > 2 || Row < 0 || Row > 2)
        return;
    QAction *actions[] = {acPointTL, acPointTC, acPointTR, acPointML, acPointMC,
                          acPointMR, acPointBL, acPointBC, acPointBR};
    actions[Row * 3 + Col]->trigger();
}

// Rewrites the two rows in place rather than rebuilding the grid, so the recorded row indexes stay
// valid. The caller has already ended the edit.
void TMainF::PointBasePointChanged()
{
    auto *cell = dynamic_cast<TPointCell_ *>(FPropObject.Cell());
    if (!cell)
        return;
    SetPointRowText(FPointBaseXRow, PropNumberText(cell->BaseX, 10, 3));
    SetPointRowText(FPointBaseYRow, PropNumberText(cell->BaseY, 10, 3));
    FPropEditor->Invalidate();
    RefreshSelected(true);
}

// Does the same for the two size rows after FitPointSize has changed one of them.
void TMainF::PointSizeChanged()
{
    auto *cell = dynamic_cast<TPointCell_ *>(FPropObject.Cell());
    if (!cell)
        return;
    SetPointRowText(FPointWidthRow, PropNumberText(cell->SizeX, 10, 3));
    SetPointRowText(FPointHeightRow, PropNumberText(cell->SizeY, 10, 3));
    FPropEditor->Invalidate();
    RefreshSelected(true);
}

// Computes one side from the other by the picture's proportions. With a picture of 200 x 100
// pixels, a height of 3 gives the width 3 / 100 * 200 = 6; with Width false, a width of 3 gives
// the height 1.5.
void TMainF::FitPointSize(bool Width)
{
    POINT_PROLOGUE_OR_RETURN();
    auto *cell = dynamic_cast<TPointCell_ *>(FPropObject.Cell());
    if (!cell)
        return;
    qint32 w = 0, h = 0;
    cell->GetPictureSize(w, h);
    // A picture without pixels (none, undecodable, or a kind not decoded here) gives no proportions: the cell
    // stays as it is.
    if (w <= 0 || h <= 0)
        return;
    // Computed in double precision, so a result beyond the single range is still a finite number
    // that the next test can turn down.
    const double size = Width ? double(cell->SizeY) / h * w : double(cell->SizeX) / w * h;
    if (!FitsSingle(size))
        return;
    (Width ? cell->SizeX : cell->SizeY) = float(size);
    FModified = true;
    PointSizeChanged();
}

void TMainF::acPointWidthExecute() { FitPointSize(true); }
void TMainF::acPointHeightExecute() { FitPointSize(false); }

// The steps that can fail, namely the dialog, the reading and the picture check, all come before
// the first write to the cell. A new check belongs before SetBytes as well.
void TMainF::acOpenPictureExecute()
{
    POINT_PROLOGUE_OR_RETURN();
    auto *cell = dynamic_cast<TPointCell_ *>(FPropObject.Cell());
    if (!cell)
        return;
    // OpenD is a member that keeps its settings between calls, so the ones that matter here are
    // set each time.
    OpenD.Kind = TFileDialogCall::Open;
    OpenD.Filter = PictureFilter;
    OpenD.FilterIndex = 1;
    OpenD.FileMustExist = true;
    OpenD.OverwritePrompt = false;
    if (!ExecuteFileDialog(OpenD))
        return;
    const QString fileName = OpenD.FileName;
    // Read into a block of its own: a file that cannot be read, or whose picture has no pixels, leaves the cell
    // as it was.
    TDataElement_ loaded;
    // A failed read and an empty file both end the command without a message.
    if (loaded.LoadFromFile(fileName) != S_OK || loaded.Length() == 0)
        return;
    // The kind is taken from the file name and the bytes are then checked against it. Bytes that
    // do not fit get the message instead of being stored under a wrong kind.
    const qint32 kind = ImageKindFromFileName(fileName);
    if (!IsPictureOfKind(kind, loaded.Bytes())) {
        TMessageCall call;
        call.Text = FormatMessage(Text(QStringLiteral("msGLRNotAPicture")), {fileName});
        call.Icon = MB_ICONERROR;
        call.Buttons = mbOK;
        ShowMessageCall(call);
        return;
    }
    qint32 w = 0, h = 0;
    PictureSizeOfBytes(kind, loaded.Bytes(), w, h);
    // The bytes and Kind must change together: Kind decides how the bytes are read and which
    // extension an export gets.
    cell->Data->SetBytes(loaded.Bytes());
    FModified = true;
    cell->Kind = kind;
    // The pixel size becomes the cell's size only when both sides are zero: a picture of 64 x 32
    // pixels gives a cell of 64 x 32. If even one side is set, the size is kept.
    const bool sized = cell->SizeX == 0 && cell->SizeY == 0;
    if (sized) {
        cell->SizeX = float(w);
        cell->SizeY = float(h);
    }
    const int tab = FEditItems->IndexOfCell(cell);
    if (tab >= 0)
        if (auto *point = dynamic_cast<TPointEditTab_ *>(FEditItems->GetItem(tab))) {
            point->PictureHeight = h;
            point->PictureWidth = w;
        }
    RefreshSelected(true);
    // For a cell that shows its shape FPointPictureRow is -1 and this call does nothing; the
    // picture is stored all the same.
    SetPointRowText(FPointPictureRow, PictureRowText(FLanguage.get(), cell->Kind, HasPicture(cell)));
    if (sized) {
        // The size rows show the size taken from the picture.
        SetPointRowText(FPointWidthRow, PropNumberText(cell->SizeX, 10, 3));
        SetPointRowText(FPointHeightRow, PropNumberText(cell->SizeY, 10, 3));
    }
    FPropEditor->Invalidate();
}

// Writes the stored bytes as they are, without conversion. The extension therefore follows from
// Kind and is the only one the dialog offers.
void TMainF::acExportPictureExecute()
{
    POINT_PROLOGUE_OR_RETURN();
    auto *cell = dynamic_cast<TPointCell_ *>(FPropObject.Cell());
    if (!cell || !HasPicture(cell))
        return;
    const QString ext = ImageKindToExtension(cell->Kind);
    SaveD.Kind = TFileDialogCall::Save;
    // The extension includes its dot, as WithExtension expects, since that cuts the name before
    // the dot. For ".png" the filter becomes "*.png|*.png".
    SaveD.Filter = QStringLiteral("*") + ext + QStringLiteral("|*") + ext;
    SaveD.FilterIndex = 1;
    SaveD.OverwritePrompt = true;
    SaveD.FileMustExist = false;
    if (!ExecuteFileDialog(SaveD))
        return;
    // A typed extension is replaced, so the name agrees with the bytes: "map.jpg" becomes
    // "map.png" for a PNG picture.
    const QString fileName = WithExtension(SaveD.FileName, ext);
    // A failed write leaves as an exception and reaches Guarded, through which
    // ConnectPointCommands runs this command.
    if (cell->Data->SaveToFile(fileName) != S_OK)
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\"").arg(fileName));
}

// Goes through the action rather than its handler, so a disabled export command has no effect here
// either.
void TMainF::btPSaveImageClick()
{
    POINT_PROLOGUE_OR_RETURN();
    acExportPicture->trigger();
}

// Takes the same steps as the shape row's button in PointCellButtonClick, but starts from the
// command and does not depend on a row index. A change to one of the two belongs in the other as
// well.
void TMainF::acPointEditExecute()
{
    auto *cell = dynamic_cast<TPointCell_ *>(FPropObject.Cell());
    if (!cell || cell->ImageType != POINT_IMAGE_SHAPE)
        return;
    const qint32 zoomOrScale = cell->SizeType == 0 ? FZoom : FScale;
    if (!EditShapeDef(this, cell->Shape.get(), cell->SizeType, zoomOrScale, FRelScale, FLanguage.get(), true))
        return;
    cell->BaseX = cell->Shape->BaseX;
    cell->BaseY = cell->Shape->BaseY;
    cell->SizeX = cell->Shape->Width;
    cell->SizeY = cell->Shape->Height;
    // Marked before RefreshSelected, so the refresh already finds the previews out of date.
    InvalidatePointCell(cell);
    ShowProperties(TPropObject(static_cast<TSymbolCell_ *>(cell)));
    RefreshSelected(true);
    FModified = true;
}

// The four picture commands and the shape editor exclude each other. The base point submenu is
// left alone because it serves both types. Without a point cell the entries keep their last
// visibility.
void TMainF::pmPointCellPopup()
{
    auto *cell = dynamic_cast<TPointCell_ *>(FPropObject.Cell());
    if (!cell)
        return;
    const bool picture = cell->ImageType == POINT_IMAGE_PICTURE;
    for (QAction *a : {acOpenPicture, acExportPicture, acPointWidth, acPointHeight})
        a->setVisible(picture);
    acPointEdit->setVisible(!picture);
}
