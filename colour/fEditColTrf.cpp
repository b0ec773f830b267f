/*
 * Edits table and range colour transfers in a modal grid window. RunColorTransferEditor owns a
 * working list that LoadTransfer fills from the transfer; the commands change that list, and
 * OKClick checks it and writes it back, so Cancel leaves the transfer alone. The grid holds texts
 * copied from the list, with list index i on grid row i + 1, so a change has to reach both. Values
 * and descriptions are typed in a box laid over the grid, which the commands close before they
 * move rows. New rows come from item dialogs built on a shared base.
 */
#include "colour/fEditColTrf.h"

#include "colour/fColorLists.h"
#include "colour/fEditRanColTrf.h"
#include "colour/fEditTCT.h"
#include "colour/uColorListTools.h"
#include "colour/uColorLists.h"
#include "colour/uColorPalette.h"
#include "foundation/GridsEx.h"
#include "foundation/uConvertTools.h"
#include "foundation/uDrawText.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uSysColors.h"
#include "foundation/uTransferRows.h"
#include "foundation/uVariantTools.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "outside/uXMLMirelIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"

#include <QDebug>
#include <QDomDocument>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace {

// The focus returns to the edit with its text selected, so typing replaces the refused entry.
void RefuseBox(QWidget *Form, QLineEdit *Edit, const QString &Text)
{
    Beep();
    MessageBox(Form, Text, QString(), MB_OK | MB_ICONERROR);
    Edit->selectAll();
    Edit->setFocus();
}

} // namespace

// Leaves a margin of one pixel: at 17 x 17 the frame covers pixels 1 to 15, as drawRect reaches
// one pixel past the rectangle's last point, 14. The margin is olive, or red when the colour
// itself is olive, so the two differ. The mask drops the top byte before the comparison.
QImage ColorTransferSwatch(TColor Color, const QSize &Size)
{
    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(ColorToQColor((Color & 0xFFFFFF) == clOlive ? clRed : clOlive));
    QPainter p(&image);
    p.setPen(ColorToQColor(cl3DDkShadow));
    p.setBrush(ColorToQColor(Color));
    p.drawRect(QRect(QPoint(1, 1), QPoint(Size.width() - 3, Size.height() - 3)));
    p.end();
    return image;
}

QString ColorTransferValueText(const OleVariant &Value, IMRLanguageManager *LanguageManager)
{
    return VariantToDisplayText(Value, ColorListText(LanguageManager, QStringLiteral("txTrue"), QStringLiteral("Yes")),
                                ColorListText(LanguageManager, QStringLiteral("txFalse"), QStringLiteral("No")));
}

// Alt has to be the sole modifier apart from the keypad flag, which is masked out, so Alt+Shift
// with a listed key does not match. The type is tested before the cast, so a filter may pass
// whatever event it gets.
bool IsAltKey(QEvent *Event, std::initializer_list<int> Codes)
{
    if (Event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(Event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return false;
    for (int code : Codes)
        if (key->key() == code)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// The editor

TEditColTrfF::TEditColTrfF(QWidget *Owner, IColorTransferApplication *AApplication, bool Range)
    : QDialog(Owner), Application(AApplication), FRange(Range)
{
    // Range selects five columns (from, to, two descriptions, colour) in place of three (value,
    // description, colour). Item, Transfer, List and ValueType are not set by this constructor;
    // RunColorTransferEditor has to set them before LoadTransfer or a command uses them.
    setObjectName(Range ? QStringLiteral("EditRanColTrfF") : QStringLiteral("EditColTrfF"));
    LanguageManager = Application ? Application->LanguageManager() : nullptr;
    Converter = CoDataConvertMR::Create();

    mmMain = new QMenuBar(this);
    mmMain->setObjectName(QStringLiteral("mmMain"));
    miItem = mmMain->addMenu(QString());
    miItem->setObjectName(QStringLiteral("miItem"));
    pmGrid = new QMenu(this);
    pmGrid->setObjectName(QStringLiteral("pmGrid"));
    tbCommands = new QToolBar(this);
    tbCommands->setObjectName(QStringLiteral("tbCommands"));
    auto action = [this](const char *Name, const QKeySequence &Key) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(Name));
        a->setShortcut(Key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    acNew = action("acNew", QKeySequence(Qt::CTRL | Qt::Key_N));
    acDelete = action("acDelete", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    acProperties = action("acProperties", QKeySequence(Qt::Key_F2));
    acColor = action("acColor", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // acSD sorts ascending and carries the 'Sort up' caption; acSU sorts descending and carries
    // 'Sort down'.
    acSD = action("acSD", QKeySequence(Qt::CTRL | Qt::Key_U));
    acSU = action("acSU", QKeySequence(Qt::CTRL | Qt::Key_D));
    acArray = action("acArray", QKeySequence());
    acHelp = action("acHelp", QKeySequence(Qt::Key_F1));
    // One list of groups feeds the tool bar, the Item menu and the grid's context menu, so the
    // three stay alike. A separator goes before every group but the first.
    const QList<QList<QAction *>> groups = {{acNew, acDelete, acProperties, acColor}, {acSD, acSU}, {acArray},
                                            {acHelp}};
    for (const QList<QAction *> &group : groups) {
        if (group.first() != acNew) {
            tbCommands->addSeparator();
            miItem->addSeparator();
            pmGrid->addSeparator();
        }
        for (QAction *a : group) {
            tbCommands->addAction(a);
            miItem->addAction(a);
            pmGrid->addAction(a);
        }
    }

    sgTrf = new TStringGridEx(this);
    sgTrf->setObjectName(QStringLiteral("sgTrf"));
    sgTrf->SetColCount(Range ? 5 : 3);
    // One heading row and one data row are the least the grid gets; FillGrid keeps the same
    // minimum for an empty list.
    sgTrf->SetRowCount(2);
    sgTrf->SetFixedCols(0);
    sgTrf->SetFixedRows(1);
    sgTrf->SetDefaultColWidth(Range ? 85 : 120);
    sgTrf->SetDefaultRowHeight(18);
    // The sample has a mark above one letter and a descender on the other, so the heading row is
    // high enough for both.
    sgTrf->SetRowHeights(0, sgTrf->fontMetrics().boundingRect(QStringLiteral("Ůj")).height() + 6);
    sgTrf->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goColSizing);
    sgTrf->DefaultDrawing = false;
    sgTrf->OnDrawCell = [this](QObject *, int ACol, int ARow, const QRect &Rect, int State) {
        DrawCell(ACol, ARow, Rect, State);
    };
    sgTrf->OnDblClick = [this](QObject *) { EditCell(sgTrf->Col(), sgTrf->Row()); };
    sgTrf->OnClick = [this](QObject *) { UpdateCommands(); };
    sgTrf->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sgTrf, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { pmGrid->popup(sgTrf->mapToGlobal(Pos)); });

    // As a child of the viewport the box can be placed by EditCell with the cell's own
    // coordinates, and it lies above the cells.
    eInplace = new QLineEdit(sgTrf->viewport());
    eInplace->setObjectName(QStringLiteral("eInplace"));
    eInplace->setFrame(false);
    eInplace->hide();

    laDefColor = new QLabel(this);
    laDefColor->setObjectName(QStringLiteral("laDefColor"));
    btDefColor = new QPushButton(this);
    btDefColor->setObjectName(QStringLiteral("btDefColor"));
    btDefColor->setIconSize(QSize(17, 17));
    btDefColor->setAutoDefault(false);
    laDefColor->setBuddy(btDefColor);
    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(laDefColor);
    bottom->addWidget(btDefColor);
    bottom->addStretch(1);
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(mmMain);
    layout->addWidget(tbCommands);
    layout->addWidget(sgTrf, 1);
    layout->addLayout(bottom);
    resize(Range ? 470 : 420, 360);

    connect(acNew, &QAction::triggered, this, [this] { NewClick(); });
    connect(acDelete, &QAction::triggered, this, [this] { DeleteClick(); });
    connect(acProperties, &QAction::triggered, this, [this] { EditCell(sgTrf->Col(), sgTrf->Row()); });
    connect(acColor, &QAction::triggered, this, [this] { ColorClick(); });
    connect(acSD, &QAction::triggered, this, [this] { SortClick(false); });
    connect(acSU, &QAction::triggered, this, [this] { SortClick(true); });
    connect(acArray, &QAction::triggered, this, [this] { ArrayClick(); });
    connect(acHelp, &QAction::triggered, this, [this] { ApplicationHelpContext(HelpTopic()); });
    connect(btDefColor, &QPushButton::clicked, this, [this] { DefColorClick(); });
    connect(btOK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] {
        if (EditCol >= 0)
            CloseInplace(false);
        SetModalResult(this, mrCancel);
    });

    // The form sees the keys before its controls (the default colour's Alt key, the in-place box's keys).
    installEventFilter(this);
    // Covers the children made so far, including the in-place box inside the grid; a control added
    // later would need its own filter.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    SetDefaultColor(DefaultColor);
    SetCaptions();
}

TEditColTrfF::~TEditColTrfF()
{
    // No focus event may reach the handlers while the controls go.
    FClosing = true;
    // The child widgets are destroyed later, by the base destructor, when this class's part of the
    // object is already gone, so its filter has to come off now.
    for (QWidget *w : findChildren<QWidget *>())
        w->removeEventFilter(this);
}

QString TEditColTrfF::Text(const QString &Key, const QString &BuiltIn) const
{
    return ColorListText(LanguageManager.get(), Key, BuiltIn);
}

void TEditColTrfF::SetCaptions()
{
    setWindowTitle(FRange ? Text(QStringLiteral("caERCTCaption"), QStringLiteral("Range color transfer"))
                          : Text(QStringLiteral("caETCTCaption"), QStringLiteral("Table color transfer")));
    struct TCommand {
        QAction *Action;
        const char *Caption;
        const char *Hint;
        const char *BuiltIn;
    };
    const TCommand commands[] = {
        {acNew, "miCTWNewItem", "shCTWNewItem", "&New item"},
        {acDelete, "miCTWDeleteItem", "shCTWDeleteItem", "&Delete item"},
        {acProperties, "miCTWEditItem", "shCTWEditItem", "&Edit item"},
        {acColor, "miCTWEditColor", "shCTWEditColor", "Edit &color"},
        {acSD, "miCTWSortUp", "shCTWSortUp", "Sort &up"},
        {acSU, "miCTWSortDown", "shCTWSortDown", "Sort do&wn"},
        {acArray, "miCTWColorArray", "shCTWColorArray", "Colors from a color &list"},
    };
    for (const TCommand &c : commands) {
        const QString caption = Text(QLatin1String(c.Caption), QLatin1String(c.BuiltIn));
        c.Action->setText(caption);
        // The caption without its accelerator mark is the fallback for the hint.
        c.Action->setToolTip(Text(QLatin1String(c.Hint), RemoveAccelChar(caption)));
    }
    acHelp->setText(Text(QStringLiteral("btHelp"), QStringLiteral("&Help")));
    acHelp->setToolTip(RemoveAccelChar(acHelp->text()));
    miItem->setTitle(Text(QStringLiteral("miItem"), QStringLiteral("&Item")));
    if (!FRange)
        if (auto *more = tbCommands->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))) {
            more->setToolTip(Text(QStringLiteral("shMoreButtons"), QStringLiteral("More buttons")));
            more->setStatusTip(Text(QStringLiteral("lhMoreButtons"), QString()));
        }
    QStringList headings;
    if (FRange)
        headings = {Text(QStringLiteral("caCTWValue1"), QStringLiteral("From")),
                    Text(QStringLiteral("caCTWValue2"), QStringLiteral("To")),
                    Text(QStringLiteral("caCTWDescrCol1"), QStringLiteral("Description 1")),
                    Text(QStringLiteral("caCTWDescrCol2"), QStringLiteral("Description 2")),
                    Text(QStringLiteral("caCTWColor"), QStringLiteral("Color"))};
    else
        headings = {Text(QStringLiteral("caCTWValue"), QStringLiteral("Value")),
                    Text(QStringLiteral("caCTWDescrCol"), QStringLiteral("Description")),
                    Text(QStringLiteral("caCTWColor"), QStringLiteral("Color"))};
    // The headings have to follow the column order of RowTexts, which fills the rows below them.
    SetRowTexts(0, headings);
    btOK->setText(Text(QStringLiteral("btOK"), QStringLiteral("OK")));
    btCancel->setText(Text(QStringLiteral("btCancel"), QStringLiteral("Cancel")));
    laDefColor->setText(Text(QStringLiteral("caCTWDefColor"), QStringLiteral("Default &color:")));
}

void TEditColTrfF::SetDefaultColor(TColor Color)
{
    DefaultColor = Color;
    btDefColor->setIcon(QIcon(QPixmap::fromImage(ColorTransferSwatch(Color, QSize(17, 17)))));
}

// Gives one text per column in grid order. Plain writes numbers and texts with VarToStr, while
// boolean values take the display text either way. The colour is the decimal number in Data1,
// which DrawCell parses back.
QStringList TEditColTrfF::RowTexts(int Index, bool Plain) const
{
    const TVariantListItem *row = List->GetItem(Index);
    auto value = [this, Plain](const OleVariant &V) {
        return Plain && ValueType != varBoolean ? VarToStr(V) : ColorTransferValueText(V, LanguageManager.get());
    };
    const QString color = QString::number(row->Data1);
    if (FRange)
        return {value(row->Value), value(row->Value2), row->Text1, row->Text2, color};
    return {value(row->Value), row->Text1, color};
}

void TEditColTrfF::SetRowTexts(int GridRow, const QStringList &Texts)
{
    for (int c = 0; c < Texts.size(); ++c)
        sgTrf->SetCells(c, GridRow, Texts.at(c));
}

// Rebuilds the list and the grid through an iterator that serves both kinds of transfer. FRange
// and ValueType have to be set beforehand, as they decide whether a second bound is read and how
// it is converted. A failing call throws and can leave the list partly filled, so the window must
// not be shown after that.
void TEditColTrfF::LoadTransfer()
{
    List->Clear();
    const ComPtr<IColorTransferIterator> iterator = CoColorTransferIterator::Create();
    if (!iterator)
        throw EOleError(QStringLiteral("ColorTransferIterator - error: no server"), E_NOINTERFACE);
    OleCheck(iterator->attach(ComPtr<IUnknown>(Transfer)));
    const qint32 count = iterator->count();
    for (qint32 i = 0; i < count; ++i) {
        TTransferItem item;
        OleCheck(iterator->getItem(i, item));
        // The rest of the entry goes into the row's general fields: the colour into Data1, the
        // descriptions into Text1 and Text2, the upper bound into Value2. RowTexts and WriteBack
        // read them from there.
        TVariantListItem *row = List->GetItem(List->Add(item.Description, item.Value));
        row->Text1 = item.Description;
        row->Data1 = qint32(item.Color);
        // An integer interval stored as 1 up to 10 appears as 1 to 9, and WriteBack turns the 9
        // into 10 again; bounds of other types pass unchanged.
        if (FRange) {
            row->Text2 = item.Description2;
            // The transfer holds integer intervals with the upper bound excluded; the editor shows closed ones.
            row->Value2 = ValueType == varInteger ? OleVariant(int(item.Value2.AsInteger() - 1)) : item.Value2;
        }
    }
    SetDefaultColor(Transfer->defaultColor());
    FillGrid();
}

// Rewrites the whole grid from the list, as needed when rows have moved. Painting is off
// meanwhile, so DrawCell skips data cells that do not match the list yet. Three items give four
// grid rows; an empty list still gives two, with the data row blanked so that no old text remains.
void TEditColTrfF::FillGrid()
{
    Painting = false;
    const int rows = List->Count();
    sgTrf->SetRowCount(qMax(2, rows + 1));
    for (int i = 0; i < rows; ++i)
        SetRowTexts(i + 1, RowTexts(i, false));
    if (rows == 0)
        SetRowTexts(1, QStringList(sgTrf->ColCount(), QString()));
    Painting = true;
    sgTrf->viewport()->update();
}

// Replaces the transfer's content with the rows of the list, in list order. The entries are added
// one by one after clear(), so a failing call in between would leave a partial transfer; that is
// why a snapshot is taken first. The exception goes on to the caller with or without a restore.
void TEditColTrfF::WriteBack()
{
    // The content as it was, put back when the rewrite fails halfway.
    const ComPtr<IXMLMirel> xml = Transfer.query<IXMLMirel>();
    QDomDocument kept;
    QDomElement before;
    // The snapshot counts when the transfer has the XML interface, the call succeeds and an
    // element came back; otherwise the restore is skipped.
    const bool saved = xml && SUCCEEDED(xml->saveToXML(kept, before, 0, nullptr)) && !before.isNull();
    try {
        OleCheck(Transfer->clear());
        if (FRange) {
            // Not tested for null, because RunColorTransferEditor refuses a transfer without the
            // interface of its kind.
            const ComPtr<IRangeColorTransferByVariant> range = Transfer.query<IRangeColorTransferByVariant>();
            for (int i = 0; i < List->Count(); ++i) {
                const TVariantListItem *row = List->GetItem(i);
                // Turns the closed upper bound back into an excluded one. The sum is made in 64
                // bits: 2147483647 becomes 2147483648, which a 32-bit integer cannot hold.
                const OleVariant upper = ValueType == varInteger
                    ? OleVariant::FromI8(qint64(row->Value2.AsInteger()) + 1)
                    : row->Value2;
                // The entry has to exist before its descriptions are set, as they are attached to
                // it by its lower bound.
                OleCheck(range->addEntry(row->Value, upper, TColor(row->Data1)));
                OleCheck(range->setDescriptions(row->Value, row->Text1, row->Text2));
            }
        } else {
            const ComPtr<ITableColorTransferByVariant> table = Transfer.query<ITableColorTransferByVariant>();
            for (int i = 0; i < List->Count(); ++i) {
                const TVariantListItem *row = List->GetItem(i);
                OleCheck(table->addEntry(row->Value, TColor(row->Data1)));
                OleCheck(table->setDescription(row->Value, row->Text1));
            }
        }
        Transfer->setDefaultColor(DefaultColor);
    } catch (...) {
        // A failed restore is logged and not thrown, so that the error passed on is the one that
        // stopped the rewrite.
        if (saved && FAILED(xml->loadFromXML(kept, before, nullptr)))
            qDebug() << "EditColorTransfer - error: the transfer's former content could not be put back";
        throw;
    }
}

// Judges by the upper end of the selection. For an empty list the blank grid row 1 is past the
// count of 0, so the three commands stay off. Boolean tables keep their rows, which is why Delete
// is off there; DeleteClick tests the same condition itself.
void TEditColTrfF::UpdateCommands()
{
    const int first = qMin(sgTrf->Selection().Top, sgTrf->Selection().Bottom);
    const bool data = first >= 1 && first <= List->Count();
    acDelete->setEnabled(data && (FRange || ValueType != varBoolean));
    acProperties->setEnabled(data);
    acColor->setEnabled(data);
}

// The key itself is the fallback text. A null Arg means that the message has no place to fill, so
// callers without an argument pass QString().
void TEditColTrfF::ShowError(const QString &Key, const QString &Arg, bool DoBeep)
{
    if (DoBeep)
        Beep();
    QString text = Text(Key, Key);
    if (!Arg.isNull())
        text = FormatMessage(text, {Arg});
    MessageBox(this, text, QString(), MB_OK | MB_ICONERROR);
}

// Opens what suits the cell: the colour dialog for the colour column, the in-place box for values
// and descriptions, nothing for a boolean value. A box still open is committed first; when its
// text is refused it stays open and the new cell is not entered.
void TEditColTrfF::EditCell(int ACol, int ARow)
{
    if (EditCol >= 0 && !CloseInplace(true))
        return;
    if (ARow < 1 || ARow > List->Count() || ACol < 0 || ACol >= sgTrf->ColCount())
        return;
    TVariantListItem *row = List->GetItem(ARow - 1);
    if (ACol == ColorColumn()) {
        TColorDialogCall call;
        call.Color = TColor(row->Data1);
        if (!ExecuteColorDialog(call))
            return;
        // The list and the cell text change together, because WriteBack reads the list while
        // DrawCell paints from the cell text.
        row->Data1 = qint32(call.Color);
        sgTrf->SetCells(ACol, ARow, QString::number(row->Data1));
        return;
    }
    const bool value = IsValueColumn(ACol);
    if ((value && ValueType == varBoolean) || (!value && !IsDescriptionColumn(ACol)))
        return;
    // Scrolling comes before CellRect; a rectangle taken earlier would put the box where the cell
    // used to be.
    MakeGridRowVisible(sgTrf, ARow);
    if (ACol < sgTrf->LeftCol())
        sgTrf->SetLeftCol(ACol);
    const QRect cell = sgTrf->CellRect(ACol, ARow);
    // CloseInplace commits to this cell, and an EditCol of zero or more is what marks the box as
    // open.
    EditCol = ACol;
    EditRow = ARow;
    ValueEditing = value;
    // The box takes Enter and Escape: OK and Cancel give up their default and cancel roles meanwhile.
    btOK->setDefault(false);
    eInplace->setGeometry(cell.left(), cell.top(), sgTrf->ColWidths(ACol) + 1, qMax(cell.height(), 18));
    eInplace->setText(sgTrf->Cells(ACol, ARow));
    eInplace->selectAll();
    eInplace->show();
    eInplace->raise();
    eInplace->setFocus();
}

// Returns whether the box is gone: true at once when none is open, false while a commit is already
// under way, which keeps focus events from entering twice. Accept = false drops the typed text. A
// refused value leaves the box open with its text selected, and the commands stop on the false
// result.
bool TEditColTrfF::CloseInplace(bool Accept)
{
    if (EditCol < 0 || FClosing)
        return EditCol < 0;
    if (Accept) {
        const QString text = eInplace->text();
        if (ValueEditing) {
            // CommitValue may show a message box, which takes the focus; the flag keeps the
            // resulting FocusOut from committing the same text again.
            FClosing = true;
            const bool ok = CommitValue(text);
            FClosing = false;
            if (!ok) {
                eInplace->selectAll();
                eInplace->setFocus();
                return false;
            }
        } else {
            // Column 3 of a range transfer is its second description; column 2 there and column 1
            // of a table both go to Text1.
            TVariantListItem *row = List->GetItem(EditRow - 1);
            (FRange && EditCol == 3 ? row->Text2 : row->Text1) = text;
        }
        sgTrf->SetCells(EditCol, EditRow, text);
    }
    // Reset before the box is hidden, because hiding moves the focus and the event filter takes a
    // focus loss with EditCol still set as a commit.
    EditCol = -1;
    EditRow = -1;
    ValueEditing = false;
    FClosing = true;
    eInplace->hide();
    FClosing = false;
    btOK->setDefault(true);
    sgTrf->setFocus();
    return true;
}

// Converts the text to the transfer's value type and stores it in the edited row, or shows an
// error and returns false with the row unchanged. Boolean values do not get here, as EditCell
// opens no box for them, so the type left after the numbers is text, taken as typed.
bool TEditColTrfF::CommitValue(const QString &Text)
{
    OleVariant value;
    if (ValueType == varInteger || ValueType == varDouble) {
        if (!TransferTextToValue(Converter.get(), ValueType, Text, value)) {
            ShowError(QStringLiteral("msBadValue"), Text);
            return false;
        }
    } else {
        value = OleVariant(Text);
    }
    const int index = EditRow - 1;
    // Two rows of a table may not share a value, because descriptions are written back by value.
    // The edited row is skipped, so confirming an unchanged value passes. The bounds of ranges
    // wait for CheckIntervals on OK, which lets the user change both ends one after the other.
    if (!FRange)
        for (int i = 0; i < List->Count(); ++i)
            if (i != index && CompareVariants(List->GetItem(i)->Value, value, true) == 0) {
                ShowError(QStringLiteral("msCTWDuplicateValues"), Text);
                return false;
            }
    // Column 1 of a range transfer is the upper bound; the other value cells go to Value.
    TVariantListItem *row = List->GetItem(index);
    (FRange && EditCol == 1 ? row->Value2 : row->Value) = value;
    return true;
}

// Adds a row with the values from an item dialog, and cancelling that dialog adds nothing. Boolean
// transfers take no new rows. The colour starts as the default colour and the value as an empty
// text, 0.0 or 0, depending on the type.
void TEditColTrfF::NewClick()
{
    if (ValueType == varBoolean || (EditCol >= 0 && !CloseInplace(true)))
        return;
    const OleVariant start = ValueType == varOleStr ? OleVariant(QString())
        : ValueType == varDouble                    ? OleVariant(0.0)
                                                    : OleVariant(0);
    OleVariant value = start, value2 = start;
    TColor color = DefaultColor;
    QString description, description2;
    if (FRange) {
        // The second description and the upper bound come before the first description and the
        // lower bound here. The arguments pair up in type, so a swap would compile unnoticed.
        if (!EditColorRangeItemByDialog(this, List, LanguageManager.get(), -1, color, description2, description,
                                        value2, value))
            return;
    } else if (!EditColorTableItemByDialog(this, List, LanguageManager.get(), -1, color, description, value)) {
        return;
    }
    const int index = List->Add(FRange ? QString() : description, value);
    TVariantListItem *row = List->GetItem(index);
    row->Data1 = qint32(color);
    row->Text1 = description;
    if (FRange) {
        row->Value2 = value2;
        row->Text2 = description2;
        row->Name = description;
    }
    const int gridRow = index + 1;
    // The first item lands on grid row 1, the blank row already there, so the grid grows from the
    // second item on.
    if (sgTrf->RowCount() <= gridRow)
        sgTrf->SetRowCount(gridRow + 1);
    // Just the new row is written, which holds as long as the other rows keep their indexes in the
    // list.
    SetRowTexts(gridRow, RowTexts(index, true));
    MakeGridRowVisible(sgTrf, gridRow);
    if (FRange)
        sgTrf->SetSelection({0, gridRow, 2, gridRow});
    else
        sgTrf->SelectRow(gridRow);
    sgTrf->setFocus();
    UpdateCommands();
}

// Deletes the selected rows but leaves at least one in the list; an open box is dropped without a
// commit. The selection can run upwards, so its ends are put in order first, and the lower end is
// cut to the last data row.
void TEditColTrfF::DeleteClick()
{
    if (EditCol >= 0)
        CloseInplace(false);
    const TGridRect s = sgTrf->Selection();
    const int rows = List->Count();
    const int first = qMin(s.Top, s.Bottom), last = qMin(qMax(s.Top, s.Bottom), rows);
    if (first < 1 || first > rows || (!FRange && ValueType == varBoolean))
        return;
    if (first == last) {
        if (rows < 2) {
            ShowError(QStringLiteral("msCTWBadValuesCount"), QString());
            return;
        }
        // With three rows and row 2 deleted, index 1 leaves the list, grid row 2 takes the texts
        // of row 3 and the grid shrinks to three rows with the heading. The texts have to move
        // before the grid shrinks, as its last row is still read.
        List->Delete(first - 1);
        for (int r = first; r < rows; ++r)
            SetRowTexts(r, sgTrf->Rows(r + 1));
        sgTrf->SetRowCount(qMax(2, rows));
    } else {
        // True when the selection spans the whole list: with three rows, 1 to 3 gives 2 >= 2.
        if (last - first >= rows - 1) {
            ShowError(QStringLiteral("msCTWBadValuesCount"), QString());
            return;
        }
        // Backwards, so that the indexes still to be deleted do not shift.
        for (int r = last; r >= first; --r)
            List->Delete(r - 1);
        FillGrid();
    }
    // The selection stays where the deletion began or moves up to the new last row: deleting row 3
    // of 3 selects row 2.
    const int row = qMin(first, List->Count());
    sgTrf->SetSelection({0, row, 0, row});
    sgTrf->viewport()->update();
    UpdateCommands();
}

void TEditColTrfF::ColorClick()
{
    EditCell(ColorColumn(), qMin(sgTrf->Selection().Top, sgTrf->Selection().Bottom));
}

// An open box is committed first, because it knows its row by number and sorting may give that
// number to another row. The new order also becomes the order in which WriteBack adds the entries.
void TEditColTrfF::SortClick(bool Descending)
{
    if (EditCol >= 0 && !CloseInplace(true))
        return;
    List->Descending = Descending;
    List->SortByValue();
    FillGrid();
}

// Gives row i the colour i of a chosen colour list; the values and their order stay. The list
// window is asked for as many colours as there are rows.
void TEditColTrfF::ArrayClick()
{
    if (EditCol >= 0 && !CloseInplace(true))
        return;
    TColorLists_ *lists = Application ? Application->ColorLists() : nullptr;
    if (!lists)
        return;
    const int rows = List->Count();
    const int chosen = PickColorListByDialog(this, lists, LanguageManager.get(), rows);
    if (chosen < 0)
        return;
    TColorList_ *colors = lists->GetItem(chosen);
    // Sets the count on the application's own list, not on a copy. The loop below stops at the
    // smaller of the two counts, so a list with fewer colours leaves the remaining rows as they
    // are.
    colors->SetCount(rows);
    for (int i = 0; i < colors->Count() && i < rows; ++i) {
        const TColor c = colors->GetColor(i);
        List->GetItem(i)->Data1 = qint32(c);
        sgTrf->SetCells(ColorColumn(), i + 1, QString::number(qint32(c)));
    }
    sgTrf->viewport()->update();
}

void TEditColTrfF::DefColorClick()
{
    TColorDialogCall call;
    call.Color = DefaultColor;
    if (ExecuteColorDialog(call))
        SetDefaultColor(call.Color);
}

// The open box comes first, since its text may still change a bound that CheckIntervals tests.
// When writing fails, the window stays open with the working list intact, so the input is not lost
// and OK can be tried again.
void TEditColTrfF::OKClick()
{
    if (EditCol >= 0 && !CloseInplace(true))
        return;
    if (FRange && !CheckIntervals())
        return;
    try {
        WriteBack();
    } catch (const std::exception &e) {
        MessageBox(this, ExceptionMessage(e), QString(), MB_OK | MB_ICONERROR);
        return;
    }
    SetModalResult(this, mrOk);
}

// Returns the list index of a faulty interval and sets Key to the message for it; a negative
// result means no fault and leaves Key alone. Reversed bounds are looked for first, so the overlap
// search runs after that check has passed.
int FindColorIntervalFault(TVariantList *List, qint32 ValueType, QString &Key)
{
    const int reversed = FindReversedInterval(*List, ValueType);
    if (reversed >= 0) {
        Key = QStringLiteral("msCTWBadInterval");
        return reversed;
    }
    const int overlapping = FindOverlappingInterval(*List, ValueType);
    if (overlapping >= 0)
        Key = QStringLiteral("msCTWOverlapIntervals");
    return overlapping;
}

bool TEditColTrfF::CheckIntervals()
{
    QString key;
    const int index = FindColorIntervalFault(List, ValueType, key);
    if (index < 0)
        return true;
    // Reported without a beep; the faulty row is then selected and scrolled to the top, list index
    // 4 being grid row 5.
    ShowError(key, QString(), false);
    sgTrf->SelectRow(index + 1);
    sgTrf->SetTopRow(index + 1);
    UpdateCommands();
    return false;
}

// Paints a cell from its text alone. The heading is drawn even while FillGrid has painting
// switched off, whereas data cells wait for the repaint that FillGrid requests at its end.
void TEditColTrfF::DrawCell(int ACol, int ARow, const QRect &Rect, int State)
{
    QPainter *canvas = sgTrf->Canvas();
    if (!canvas)
        return;
    const QString text = sgTrf->Cells(ACol, ARow);
    if (ARow == 0) {
        canvas->setPen(ColorToQColor(clBtnText));
        DrawTextTruncated(*canvas, Rect.adjusted(5, 0, -5, 0), text, QStringLiteral("..."));
        return;
    }
    if (!Painting)
        return;
    const bool selected = State & odsSelected;
    canvas->fillRect(Rect, ColorToQColor(selected ? clHighlight : clWindow));
    canvas->setPen(ColorToQColor(selected ? clHighlightText : clWindowText));
    if (ACol == ColorColumn()) {
        bool ok = false;
        // The blank row of an empty list does not parse as a number, so no new brush is set for
        // it.
        const qint32 color = text.toInt(&ok);
        const QRect swatch = Rect.adjusted(5, 2, -5, -2);
        canvas->setPen(ColorToQColor(cl3DDkShadow));
        if (ok)
            canvas->setBrush(ColorToQColor(TColor(color)));
        // With a one pixel pen drawRect reaches one pixel past the rectangle, so the right and
        // bottom edges are pulled in by one to stay inside the swatch.
        canvas->drawRect(swatch.adjusted(0, 0, -1, -1));
        return;
    }
    const QRect inner = Rect.adjusted(5, 0, -5, 0);
    if (IsValueColumn(ACol) && (ValueType == varInteger || ValueType == varDouble))
        DrawTextTruncatedRight(*canvas, inner, text, QStringLiteral("..."));
    else
        DrawTextTruncated(*canvas, inner, text, QStringLiteral("..."));
}

// Enter commits the in-place box and Escape drops it; both are swallowed here, so the dialog does
// not act on them as well. Losing the focus commits too, and a refused value takes the focus back
// into the box.
bool TEditColTrfF::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == eInplace) {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                CloseInplace(key != Qt::Key_Escape);
                return true;
            }
        } else if (Event->type() == QEvent::FocusOut && EditCol >= 0 && !FClosing) {
            CloseInplace(true);
        }
    }
    if (FRange ? IsAltKey(Event, {66, 67, 98, 99}) : IsAltKey(Event, {67, 99})) {
        DefColorClick();
        // Stops the key here; passed on, it could reach a parent widget that has the same filter
        // and open the colour dialog again.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

namespace {

// Returns true when the user closed the window with OK. Index has to be valid in the application's
// colour transfers. A transfer of the other kind raises an exception, while a value type other
// than integer, double, text or boolean returns false without showing the window.
bool RunColorTransferEditor(QWidget *Owner, IColorTransferApplication *Application, qint32 Index, bool Range)
{
    if (!Application || !Application->ColorTransfers())
        return false;
    // Declared before the form so that it outlives it: the form keeps a plain pointer to the list,
    // and locals are destroyed in reverse order.
    TVariantList list;
    std::unique_ptr<TEditColTrfF> form = Range ? std::unique_ptr<TEditColTrfF>(new TEditRanColTrfF(Owner, Application))
                                               : std::make_unique<TEditColTrfF>(Owner, Application);
    TColorTransferItem *item = Application->ColorTransfers()->GetItem(Index);
    ComPtr<IColorTransferByVariant> transfer;
    if (Range)
        transfer = item->Transfer.query<IRangeColorTransferByVariant>();
    else
        transfer = item->Transfer.query<ITableColorTransferByVariant>();
    if (!transfer)
        throw EOleError(QStringLiteral("Interface not supported"), E_NOINTERFACE);
    // Equal values are let into the list; for tables CommitValue and the item dialog refuse them
    // with a message instead.
    list.AllowDuplicates = true;
    list.SetCaseSensitive(true);
    list.ValueType = transfer->valueType();
    form->Item = item;
    form->Transfer = transfer;
    form->List = &list;
    form->ValueType = list.ValueType;
    if (list.ValueType != varInteger && list.ValueType != varDouble && list.ValueType != varOleStr
        && list.ValueType != varBoolean)
        return false;
    // The wait cursor covers loading alone. It is popped on the failing path too, and before
    // ShowModal, so the window does not run under it.
    Application->PushCursor(PaletteHourGlassCursor);
    try {
        form->SetCaptions();
        form->LoadTransfer();
        form->sgTrf->SetSelection({0, 1, 0, 1});
        form->UpdateCommands();
    } catch (...) {
        Application->PopCursor();
        throw;
    }
    Application->PopCursor();
    return ShowModal(form.get()) == mrOk;
}

} // namespace

bool EditTableColorTransferByDialog(QWidget *Owner, IColorTransferApplication *Application, qint32 Index)
{
    return RunColorTransferEditor(Owner, Application, Index, false);
}

bool EditRangeColorTransferByDialog(QWidget *Owner, IColorTransferApplication *Application, qint32 Index)
{
    return RunColorTransferEditor(Owner, Application, Index, true);
}

// Puts the editors into the hooks of TColorTransferEditors. The hooks pass a fourth argument,
// which these editors ignore.
void RegisterColorTransferEditors()
{
    TColorTransferEditors::EditColTrf = [](QWidget *Owner, IColorTransferApplication *Application, qint32 Index,
                                           qint32) { return EditTableColorTransferByDialog(Owner, Application, Index); };
    TColorTransferEditors::EditRanColTrf = [](QWidget *Owner, IColorTransferApplication *Application, qint32 Index,
                                              qint32) { return EditRangeColorTransferByDialog(Owner, Application, Index); };
    TColorTransferEditors::StdColTrf = [](QWidget *Owner, IColorTransferApplication *Application, qint32 Index,
                                          qint32) { return EditStandardColorTransferByDialog(Owner, Application, Index); };
}

// ---------------------------------------------------------------------------------------------------------------
// The row dialog

TColorRowDialog::TColorRowDialog(QWidget *Owner, const QString &Name, TVariantList *AList,
                                 IMRLanguageManager *ALanguageManager, int ADecimals, int HelpTopic)
    : QDialog(Owner), List(AList), LanguageManager(ALanguageManager), Decimals(ADecimals)
{
    // Makes the parts that the item dialogs share: the colour button and the OK, Cancel and Help
    // buttons. Nothing is laid out yet; a descendant creates its own fields and then calls
    // Arrange, which places both.
    setObjectName(Name);
    Converter = CoDataConvertMR::Create();
    laColor = new QLabel(this);
    laColor->setObjectName(QStringLiteral("laColor"));
    btColor = new QPushButton(this);
    btColor->setObjectName(QStringLiteral("btColor"));
    btColor->setIconSize(QSize(51, 17));
    btColor->setAutoDefault(false);
    laColor->setBuddy(btColor);
    FButtons = CreateDialogButtons(this, btOK, btCancel, btHelp, HelpTopic);
    setWindowTitle(Text("caNTICaption", "Item"));
    laColor->setText(Text("caNTIColor", "&Color:"));
    btOK->setText(Text("btOK", "OK"));
    btCancel->setText(Text("btCancel", "Cancel"));
    btHelp->setText(Text("btHelp", "&Help"));
    SetHelpContext(this, HelpTopic);
    connect(btColor, &QPushButton::clicked, this, [this] {
        TColorDialogCall call;
        call.Color = Color;
        if (ExecuteColorDialog(call))
            SetColor(call.Color);
    });
    connect(btOK, &QPushButton::clicked, this, [this] { OKClick(); });
}

QString TColorRowDialog::Text(const char *Key, const char *BuiltIn) const
{
    return ColorListText(LanguageManager, QLatin1String(Key), QString::fromUtf8(BuiltIn));
}

// Places the descendant's fields above the colour row and the buttons beside them. To be called
// once, after the fields exist, because the event filter goes to the children present at this
// moment.
void TColorRowDialog::Arrange(const QList<QWidget *> &Fields)
{
    auto *fields = new QVBoxLayout;
    for (QWidget *w : Fields)
        fields->addWidget(w);
    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(laColor);
    colorRow->addWidget(btColor);
    colorRow->addStretch(1);
    fields->addLayout(colorRow);
    fields->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(FButtons);
    // The form sees the keys before its controls (the colour's Alt keys).
    installEventFilter(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

void TColorRowDialog::SetColor(TColor AColor)
{
    Color = AColor;
    btColor->setIcon(QIcon(QPixmap::fromImage(ColorTransferSwatch(Color, QSize(51, 17)))));
}

// Reads the edit according to the list's value type. Without a numeric type the text is taken as
// typed; a number that cannot be converted is refused with a message quoting it, and on false the
// caller has to keep the dialog open.
bool TColorRowDialog::TakeValue(QLineEdit *Edit, OleVariant &Value)
{
    const QString typed = Edit->text();
    if (List->ValueType != varInteger && List->ValueType != varDouble) {
        Value = OleVariant(typed);
        return true;
    }
    if (!TransferTextToValue(Converter.get(), List->ValueType, typed, Value, Decimals)) {
        const bool integer = List->ValueType == varInteger;
        RefuseBox(this, Edit,
                  FormatMessage(integer ? Text("msBadIntegerValue", "'%s' is not a valid integer value.")
                                        : Text("msBadNumberValue", "'%s' is not a valid number."),
                                {typed}));
        return false;
    }
    return true;
}

bool TColorRowDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    if (IsAltKey(Event, {66, 67, 98, 99})) {
        // Clicking the button in code sends the key and the mouse down the same path.
        btColor->click();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

TNewTabItemF::TNewTabItemF(QWidget *Owner, TVariantList *AList, IMRLanguageManager *ALanguageManager, int ADecimals)
    : TColorRowDialog(Owner, QStringLiteral("NewTabItemF"), AList, ALanguageManager, ADecimals, 3033)
{
    laValue = new QLabel(this);
    laValue->setObjectName(QStringLiteral("laValue"));
    eValue = new QLineEdit(this);
    eValue->setObjectName(QStringLiteral("eValue"));
    laDescr = new QLabel(this);
    laDescr->setObjectName(QStringLiteral("laDescr"));
    eDescr = new QLineEdit(this);
    eDescr->setObjectName(QStringLiteral("eDescr"));
    laValue->setBuddy(eValue);
    laDescr->setBuddy(eDescr);
    laValue->setText(Text("caNTIValue", "&Value:"));
    laDescr->setText(Text("caNTIDescr", "&Description:"));
    Arrange({laValue, eValue, laDescr, eDescr});
}

// Checks a copy, so Value changes only when the input passes. A boolean keeps the value it was
// given. The new row is not in the list yet, so a value found there belongs to another row.
void TNewTabItemF::OKClick()
{
    OleVariant value = Value;
    if (List->ValueType != varBoolean) {
        if (!TakeValue(eValue, value))
            return;
        if (List->IndexOfValue(value) >= 0) {
            // Shows the converted value in the edit and in the message, because that is what
            // collides, even when it was typed in another form.
            const QString shown = VarToStr(value);
            eValue->setText(shown);
            RefuseBox(this, eValue,
                      FormatMessage(Text("msCTWDuplicateValues", "The value '%s' is used already."), {shown}));
            return;
        }
    }
    Value = value;
    SetModalResult(this, mrOk);
}

// The reference arguments supply the start values and take the results; Cancel leaves them
// untouched. The value field is locked for boolean transfers, and the value set on the form here
// is then handed back unchanged.
bool EditColorTableItemByDialog(QWidget *Owner, TVariantList *List, IMRLanguageManager *LanguageManager,
                                int Decimals, TColor &Color, QString &Description, OleVariant &Value)
{
    TNewTabItemF form(Owner, List, LanguageManager, Decimals);
    form.Value = Value;
    form.SetColor(Color);
    form.eDescr->setText(Description);
    form.eValue->setText(VarToStr(Value));
    form.eValue->setEnabled(List->ValueType != varBoolean);
    if (ShowModal(&form) != mrOk)
        return false;
    Color = form.Color;
    Description = form.eDescr->text();
    Value = form.Value;
    return true;
}
