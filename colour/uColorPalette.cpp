/*
 * Drives a colour table that shows sixteen fixed colours followed by an editable list of user
 * colours, and supplies helpers that name and format colours. Fill binds the palette to a caller's
 * list; Add and Delete then change table and list together and report through OnColorsChanged.
 * Selection changes from the table and from refills meet in the private Selected, which refreshes
 * the delete command before it calls OnSelect. The list is held by pointer, so it must stay alive
 * until Fill replaces it.
 */
#include "colour/uColorPalette.h"

#include "colour/uColorTransfers.h"
#include "foundation/uConvertTools.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"

#include <QAction>

namespace {

struct TNamedColor {
    TColor Color;
    const char *Key;
};

// In the order of the colour table.
const TNamedColor NamedColors[] = {
    {0x000000, "clBlack"}, {0x000080, "clMaroon"},  {0x008000, "clGreen"}, {0x008080, "clOlive"},
    {0x800000, "clNavy"},  {0x800080, "clPurple"},  {0x808000, "clTeal"},  {0xC0C0C0, "clSilver"},
    {0x808080, "clGray"},  {0x0000FF, "clRed"},     {0x00FF00, "clLime"},  {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},  {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"},  {0xFFFFFF, "clWhite"},
};

// Must equal the number of entries in NamedColors: UserCellSelected takes cell 16 and later for
// user cells.
constexpr int BasicCount = 16;
constexpr int CustomCount = 16;

} // namespace

QString GetColorName(TColor Color, IMRLanguageManager *LanguageManager)
{
    if (LanguageManager)
        for (const TNamedColor &c : NamedColors)
            if (c.Color == Color)
                return LanguageManager->getText(QLatin1String(c.Key));
    // Red sits in the low byte of a TColor, so the bytes are swapped for the usual notation:
    // 0x000080 has red 0x80 and becomes "#800000". The mask drops the top byte, which would
    // otherwise add digits.
    const TColor rgb = Color & 0xFFFFFF;
    const TColor red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
    return QStringLiteral("#%1").arg((red << 16) | (green << 8) | blue, 6, 16, QLatin1Char('0')).toUpper();
}

QList<TColor> StandardColors()
{
    QList<TColor> colors;
    for (const TNamedColor &c : NamedColors)
        colors << c.Color;
    return colors;
}

QString ColorChannelsText(TColor Color)
{
    return QStringLiteral("%1-%2-%3").arg(Color & 0xFF).arg((Color >> 8) & 0xFF).arg((Color >> 16) & 0xFF);
}

QList<TColor> PaletteCustomColors(const QList<TColor> &UserColors)
{
    return UserColors.mid(0, CustomCount);
}

QList<TColor> *UserColorsOf(IColorTransferApplication *Application, qint32 Index)
{
    TColorTransfersList *list = Application ? Application->ColorTransfers() : nullptr;
    if (!list || Index < 0 || Index >= list->Count())
        return nullptr;
    // Points into the list item itself, so edits through it change the transfer's colours, and it
    // is valid only while that item exists.
    return &list->GetItem(Index)->Colors;
}

TColorTable *CreatePaletteTable(QWidget *Parent, const char *Name)
{
    auto *table = new TColorTable(Parent);
    table->setObjectName(QLatin1String(Name));
    table->SetColCount(8);
    table->SetItemHeight(20);
    table->SetBorderStyle(bsSingle);
    return table;
}

// ---------------------------------------------------------------------------------------------------------------

TColorPalette::TColorPalette(TColorTable *ATable, QAction *Add, QAction *Delete)
    : Table(ATable), acAdd(Add), acDel(Delete)
{
    // The callbacks capture this, and the connections below end with the table, not with the
    // palette; the palette must live as long as they can fire.
    Table->OnChangeSelect = [this](QObject *, TColorItem *Item) { Selected(Item); };
    if (acAdd)
        QObject::connect(acAdd, &QAction::triggered, Table, [this] { this->Add(); });
    if (acDel)
        QObject::connect(acDel, &QAction::triggered, Table, [this] { this->Delete(); });
}

QString TColorPalette::CaptionOf(TColor Color) const
{
    return Separators ? FloatToNumberText(double(Color)) : QString::number(Color);
}

void TColorPalette::Clear()
{
    Table->Items()->Clear();
    Selected(nullptr);
}

void TColorPalette::Fill(QList<TColor> *UserColors)
{
    Colors = UserColors;
    TColorItems *items = Table->Items();
    items->BeginUpdate();
    items->Clear();
    for (const TNamedColor &c : NamedColors)
        AppendColor(c.Color);
    // Walking backwards turns newest first into oldest first: a list of C, B, A shows A, B, C
    // after the basic colours.
    if (Colors)
        for (auto it = Colors->crbegin(); it != Colors->crend(); ++it)
            AppendColor(*it);
    items->EndUpdate();
    Table->SetFirstRow(1);
    Selected(nullptr);
}

TColorItem *TColorPalette::AppendColor(TColor Color)
{
    TColorItem *item = Table->Items()->AddColor(Color, CaptionOf(Color));
    if (item)
        item->UserStrProp = GetColorName(Color, LanguageManager.get());
    return item;
}

TColorItem *TColorPalette::SelectColor(TColor Color, bool Append)
{
    TColorItem *item = Table->Items()->FindByColor(Color);
    if (!item && Append)
        item = AppendColor(Color);
    // Setting the selection that is already there is no change for the table to report, so
    // OnSelect is reached directly in that case.
    if (item == Table->SelectedItem())
        Selected(item);
    else
        Table->SetSelectedItem(item);
    if (item)
        Table->ScrollIntoView(item);
    return item;
}

bool TColorPalette::UserCellSelected() const
{
    const TColorItem *item = Table->SelectedItem();
    return item && item->Index() >= BasicCount;
}

void TColorPalette::UpdateCommands()
{
    if (acDel)
        acDel->setEnabled(UserCellSelected());
}

void TColorPalette::Selected(TColorItem *Item)
{
    UpdateCommands();
    if (OnSelect)
        OnSelect(Item);
}

void TColorPalette::Add()
{
    if (!Colors)
        return;
    TColorDialogCall call;
    call.CustomColors = PaletteCustomColors(*Colors);
    if (const TColorItem *item = Table->SelectedItem())
        call.Color = item->Color();
    if (!ExecuteColorDialog(call))
        return;
    // A colour that already has a cell is just selected; the user list stays as it was and
    // OnColorsChanged does not fire.
    if (TColorItem *item = Table->Items()->FindByColor(call.Color)) {
        SelectColor(item->Color(), false);
        return;
    }
    TColorItem *item = AppendColor(call.Color);
    // Front of the list matches the end of the table, so a later Fill puts the colour in the same
    // place.
    Colors->prepend(call.Color);
    if (OnColorsChanged)
        OnColorsChanged();
    SelectColor(item->Color(), false);
}

void TColorPalette::Delete()
{
    TColorItem *item = Table->SelectedItem();
    // CanDelete comes last, so it is asked only when a user cell is really selected.
    if (!Colors || !UserCellSelected() || (CanDelete && !CanDelete()))
        return;
    // False for a cell that SelectColor appended for display: the cell still goes, but the user
    // colours have not changed and OnColorsChanged stays silent.
    const bool removed = Colors->removeOne(item->Color());
    // The selected cell goes, not the first of its colour: a user colour that a file repeats among the basic
    // colours must not take a basic cell with it.
    Table->Items()->Delete(item->Index());
    Selected(nullptr);
    if (removed && OnColorsChanged)
        OnColorsChanged();
}
