/*
 * Lets the user choose a colour list, preview it at the number of colours the caller needs, and
 * add, edit or delete lists on the way. PickColorListByDialog runs the window modally and, after
 * OK, calls Accept, which writes the previewed colours into the chosen list. The combo box entries
 * carry pointers to the lists, and FPreviews holds a resized clone for each list that has been
 * looked at. Every change of selection or content ends in ListChange, which brings the commands,
 * the description and the preview rows back in step. Added, edited and deleted lists act on the
 * caller's collection at once, so Cancel does not undo them.
 */
#include "colour/fColorLists.h"

#include "colour/fEditColorScale.h"
#include "colour/fEditRGB.h"
#include "colour/uColorListTools.h"
#include "colour/uColorLists.h"
#include "foundation/uConvertTools.h"
#include "foundation/uDrawText.h"
#include "foundation/uImages.h"
#include "foundation/uOwnerDraw.h"
#include "platform/uModalRunner.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Pixel height shared by the combo box entries and the preview rows.
constexpr int RowHeight = 18;
} // namespace

// A negative ACount is taken as 0, which gives a window without preview rows. Without ALists the
// combo box stays empty and nothing is chosen.
TColorListsF::TColorListsF(QWidget *Owner, TColorLists_ *ALists, IMRLanguageManager *ALanguageManager, int ACount)
    : QDialog(Owner)
    , Lists(ALists)
    , LanguageManager(ALanguageManager)
    , Count(std::max(ACount, 0))
{
    setObjectName(QStringLiteral("ColorListsF"));
    auto named = [](auto *Control, const char *Name) {
        Control->setObjectName(QLatin1String(Name));
        return Control;
    };
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;

    tbCommands = named(new QToolBar(this), "tbCommands");
    tbCommands->setToolButtonStyle(Qt::ToolButtonIconOnly);
    InitBuiltInImages();
    auto icon = [](const char *Name) { return QIcon(QStringLiteral(":/mirel/images/icons/%1.png").arg(QLatin1String(Name))); };
    pmNew = named(new QMenu(this), "pmNew");
    miNewScale = named(pmNew->addAction(QString()), "miNewScale");
    miNewRGB = named(pmNew->addAction(QString()), "miNewRGB");
    miNewHLS = named(pmNew->addAction(QString()), "miNewHLS");
    // The window makes no random HLS lists: the command exists but is never shown.
    miNewHLS->setVisible(false);
    tbNew = named(new QToolButton(tbCommands), "tbNew");
    tbNew->setMenu(pmNew);
    tbNew->setPopupMode(QToolButton::InstantPopup);
    tbNew->setIcon(icon("new"));
    tbCommands->addWidget(tbNew);
    acProperties = named(tbCommands->addAction(icon("properties"), QString()), "acProperties");
    // The toolbar makes its own button for an action, so the button can be fetched and named only
    // after the action was added.
    tbProperties = named(qobject_cast<QToolButton *>(tbCommands->widgetForAction(acProperties)), "tbProperties");
    tbCommands->addSeparator();
    acDelete = named(tbCommands->addAction(icon("delete"), QString()), "acDelete");
    tbDelete = named(qobject_cast<QToolButton *>(tbCommands->widgetForAction(acDelete)), "tbDelete");
    // Both stay off until ListChange finds a chosen list that allows them.
    acProperties->setEnabled(false);
    acDelete->setEnabled(false);
    left->addWidget(tbCommands);

    laColors = named(new QLabel(this), "laColors");
    cbColorLists = named(new TOwnerDrawComboBox(this, RowHeight), "cbColorLists");
    cbColorLists->setMinimumWidth(300);
    laColors->setBuddy(cbColorLists);
    laDescription = named(new QLabel(this), "laDescription");
    eDescription = named(new QLineEdit(this), "eDescription");
    eDescription->setReadOnly(true);
    laDescription->setBuddy(eDescription);
    laPreview = named(new QLabel(this), "laPreview");
    lbPreview = named(new QListWidget(this), "lbPreview");
    lbPreview->setUniformItemSizes(true);
    lbPreview->setMinimumHeight(200);
    laPreview->setBuddy(lbPreview);
    left->addWidget(laColors);
    left->addWidget(cbColorLists);
    left->addWidget(laDescription);
    left->addWidget(eDescription);
    left->addWidget(laPreview);
    left->addWidget(lbPreview, 1);
    layout->addLayout(left, 1);

    layout->addLayout(CreateDialogButtons(this, btOK, btCancel, btHelp));

    auto *delegate = new TOwnerDrawDelegate(lbPreview, RowHeight);
    // Colours come from the cached clone at paint time, not from the item text. A row past the end
    // of the clone, or any row while nothing is chosen, is drawn with a null colour: with 8 rows
    // and a clone of 5 colours, rows 5 to 7 get none.
    delegate->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        TColorList_ *list = Chosen();
        TColorList_ *preview = list ? Preview(list) : nullptr;
        const bool shown = preview && Index >= 0 && Index < preview->Count();
        const TColor colour = shown ? preview->GetColor(Index) : 0;
        DrawColorRow(Canvas, Rect, Index, shown ? &colour : nullptr, Selected, QStringLiteral(" 9999."));
    };
    lbPreview->setItemDelegate(delegate);
    cbColorLists->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        DrawEntry(Canvas, Index, Rect, Selected);
    };

    // Opening: n preview rows, one entry per list, the first one chosen.
    for (int i = 0; i < Count; ++i)
        lbPreview->addItem(QString());
    if (Lists)
        for (int i = 0; i < Lists->Count(); ++i)
            AddEntry(Lists->GetItem(i));
    // Must follow the filling of both controls, because ListChange writes into the existing
    // preview rows and reads the chosen entry. An index of -1 leaves nothing chosen.
    SelectEntry(cbColorLists->count() > 0 ? 0 : -1);
    SetCaptions();

    // QComboBox emits activated for a choice by the user only; changes made in code go through
    // SelectEntry, which calls ListChange itself.
    connect(cbColorLists, &QComboBox::activated, this, [this] { ListChange(); });
    connect(miNewScale, &QAction::triggered, this, [this] { NewScaleClick(); });
    connect(miNewRGB, &QAction::triggered, this, [this] { NewRGBClick(); });
    connect(acProperties, &QAction::triggered, this, [this] { PropertiesClick(); });
    connect(acDelete, &QAction::triggered, this, [this] { DeleteClick(); });
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
}

TColorListsF::~TColorListsF() = default;

void TColorListsF::SetCaptions()
{
    IMRLanguageManager *lm = LanguageManager;
    // Takes the key of a text and the built-in English wording that goes with it.
    auto text = [lm](const char *Key, const char *BuiltIn) {
        return ColorListText(lm, QLatin1String(Key), QLatin1String(BuiltIn));
    };
    setWindowTitle(text("caColorListsCaption", "Color lists"));
    btOK->setText(text("btOK", "OK"));
    btCancel->setText(text("btCancel", "Cancel"));
    btHelp->setText(text("btHelp", "Help"));
    laColors->setText(text("caColorListsColors", "Colors:"));
    laDescription->setText(text("caDescription", "Description:"));
    laPreview->setText(text("caColorListsPreview", "Preview:"));
    const struct {
        QAction *Action;
        const char *Caption, *Hint, *BuiltInCaption, *BuiltInHint;
    } commands[] = {
        {acDelete, "miColorListsDelete", "shColorListsDelete", "Delete", "Delete the color list"},
        {acProperties, "miColorListsProperties", "shColorListsProperties", "Properties",
         "Properties of the color list"},
        {miNewRGB, "miColorListsNewRGB", "shColorListsNewRGB", "New RGB random colors",
         "New list of random RGB colors"},
        {miNewHLS, "miColorListsNewHLS", "shColorListsNewHLS", "New HLS random colors",
         "New list of random HLS colors"},
        {miNewScale, "miColorListsNewScale", "shColorListsNewScale", "New color scale", "New color scale"},
    };
    for (const auto &c : commands) {
        c.Action->setText(text(c.Caption, c.BuiltInCaption));
        c.Action->setToolTip(text(c.Hint, c.BuiltInHint));
    }
    tbNew->setText(text("shAdd", "Add"));
    tbNew->setToolTip(text("shAdd", "Add"));
}

// Null when the combo box has no current entry. The cast back from void* is valid because AddEntry
// stores the pointer as a TColorList_*, not as a derived type.
TColorList_ *TColorListsF::Chosen() const
{
    const int i = cbColorLists->currentIndex();
    return i < 0 ? nullptr : static_cast<TColorList_ *>(cbColorLists->itemData(i).value<void *>());
}

// Clones the list on first use and sets the clone to Count colours, so the list itself keeps its
// own count and colours while the user browses. Later calls return the same clone, so what is
// painted is also what Accept assigns. An entry must be erased when its list is edited or deleted.
TColorList_ *TColorListsF::Preview(TColorList_ *List)
{
    auto &preview = FPreviews[List];
    if (!preview) {
        preview = List->Clone();
        preview->SetCount(Count);
    }
    return preview.get();
}

// To be called after the window closed with OK and while the form still exists. Returns the
// position in Lists, not the combo box index, or -1 when nothing is chosen.
int TColorListsF::Accept()
{
    TColorList_ *list = Chosen();
    if (!list)
        return -1;
    list->AssignColors(*Preview(list));
    return Lists->IndexOf(list);
}

// The entry refers to the list without owning it, so it has to be removed before the list is
// deleted.
void TColorListsF::AddEntry(TColorList_ *List)
{
    cbColorLists->addItem(List->Name(), QVariant::fromValue<void *>(List));
}

void TColorListsF::SelectEntry(int Index)
{
    {
        // Keeps the combo box silent while the index changes; the refresh then happens once,
        // through the explicit call below.
        const QSignalBlocker block(cbColorLists);
        cbColorLists->setCurrentIndex(Index);
    }
    ListChange();
}

// Draws the name in the left half and the kind in brackets in the right half, reading both from
// the list at paint time rather than from the entry's stored text.
void TColorListsF::DrawEntry(QPainter &Canvas, int Index, const QRect &Rect, bool Selected)
{
    PrepareColorLine(Canvas, Rect, Selected);
    if (Index < 0)
        return;
    const auto *list = static_cast<const TColorList_ *>(cbColorLists->itemData(Index).value<void *>());
    if (!list)
        return;
    const QString kind = ColorListKindText(list->Kind(), LanguageManager);
    Canvas.setBrush(Canvas.background());
    const int rh = Rect.height();
    const QRect name(Rect.left() + 2, Rect.top(), Rect.width() / 2 - 2, rh);
    DrawTextTruncated(Canvas, name, list->Name(), QStringLiteral("..."));
    // QRect::right() is the last pixel inside, hence the + 1. For a 300 by 18 rectangle at 0 the
    // name covers 2 to 149, the gap is one row height, and the kind covers 168 to 299.
    const QRect type(name.right() + 1 + rh, Rect.top(), Rect.right() - name.right() - rh, rh);
    DrawTextTruncated(Canvas, type, QLatin1Char('(') + kind + QLatin1Char(')'), QStringLiteral("..."));
}

void TColorListsF::ListChange()
{
    TColorList_ *list = Chosen();
    eDescription->setText(list ? list->Description() : QString());
    acDelete->setEnabled(list && !list->BuiltIn);
    // Built-in lists keep this command, since PropertiesClick turns it into making a new list from
    // them. Kind 3 has no editor there.
    acProperties->setEnabled(list && list->Kind() != 3);
    TColorList_ *preview = list ? Preview(list) : nullptr;
    // Rows beyond the end of the preview are blanked, so no text of the previously chosen list
    // remains.
    for (int i = 0; i < lbPreview->count(); ++i)
        lbPreview->item(i)->setText(preview && i < preview->Count() ? ColorToHTML(preview->GetColor(i)) : QString());
    lbPreview->viewport()->update();
    // The closed combo box paints through DrawEntry, so it needs a repaint to show a list that was
    // edited in place.
    cbColorLists->update();
}

void TColorListsF::NewRGBClick()
{
    auto list = std::make_unique<TRandomColors_>();
    // The new list starts from the options and the red, green and blue limits of the chosen one
    // when that is a random list; otherwise, or with nothing chosen, it keeps its defaults.
    if (const auto *from = dynamic_cast<const TRandomColors_ *>(Chosen())) {
        list->Options = from->Options;
        list->MinR = from->MinR;
        list->MaxR = from->MaxR;
        list->MinG = from->MinG;
        list->MaxG = from->MaxG;
        list->MinB = from->MinB;
        list->MaxB = from->MaxB;
    }
    list->SetName(ColorListText(LanguageManager, QStringLiteral("caRGBColorsNewName"), QStringLiteral("new item")));
    // When the dialog is cancelled the new list is still owned here and is freed on return.
    if (!NewRandomColorsByDialog(this, *list, Lists, LanguageManager))
        return;
    // Taken before the move, which leaves the unique_ptr empty.
    TColorList_ *added = list.get();
    Lists->Add(std::move(list));
    AddEntry(added);
    SelectEntry(cbColorLists->count() - 1);
}

void TColorListsF::NewScaleClick()
{
    auto scale = std::make_unique<TColorScale_>();
    if (const auto *from = dynamic_cast<const TColorScale_ *>(Chosen()))
        scale->Assign(*from);
    // Set after Assign, so the new scale gets this name whatever was copied.
    scale->SetName(ColorListText(LanguageManager, QStringLiteral("caScaleColorsNewName"), QStringLiteral("new item")));
    if (!NewColorScaleByDialog(this, *scale, Lists, LanguageManager))
        return;
    TColorList_ *added = scale.get();
    Lists->Add(std::move(scale));
    AddEntry(added);
    SelectEntry(cbColorLists->count() - 1);
}

void TColorListsF::PropertiesClick()
{
    TColorList_ *list = Chosen();
    bool changed = false;
    if (auto *rgb = dynamic_cast<TRandomColors_ *>(list)) {
        // A built-in list is never changed, only copied.
        if (rgb->BuiltIn)
            return NewRGBClick();
        changed = EditRandomColorsByDialog(this, *rgb, Lists, LanguageManager);
    } else if (auto *scale = dynamic_cast<TColorScale_ *>(list)) {
        if (scale->BuiltIn)
            return NewScaleClick();
        changed = EditColorScaleByDialog(this, *scale, Lists, LanguageManager);
    }
    if (!changed)
        return;
    // The preview shows the list as it is now.
    FPreviews.erase(list);
    ListChange();
}

void TColorListsF::DeleteClick()
{
    TColorList_ *list = Chosen();
    if (!list || list->BuiltIn)
        return;
    const int entry = cbColorLists->currentIndex();
    // The cache is keyed by address, so a leftover clone could be picked up by a later list
    // allocated at the same place.
    FPreviews.erase(list);
    {
        const QSignalBlocker block(cbColorLists);
        cbColorLists->removeItem(entry);
    }
    // Comes after the entry and the clone are gone, so nothing in the window can paint from the
    // deleted list.
    Lists->Delete(Lists->IndexOf(list));
    // Moves to the entry before the deleted one: removing entry 3 selects entry 2.
    SelectEntry(entry - 1);
}

// Maps a kind number to its translated name; an unknown number gives a question mark.
QString ColorListKindText(qint32 Kind, IMRLanguageManager *LanguageManager)
{
    switch (Kind) {
    case 1:
        return ColorListText(LanguageManager, QStringLiteral("caColListRGBType"), QStringLiteral("RGB colors"));
    case 2:
        return ColorListText(LanguageManager, QStringLiteral("caColListScaleType"), QStringLiteral("color scale"));
    case 3:
        return ColorListText(LanguageManager, QStringLiteral("caColListHLSType"), QStringLiteral("HLS colors"));
    default:
        return QStringLiteral("?");
    }
}

// Returns the index of the chosen list in Lists, its colours now set to n entries, or -1 when the
// window was cancelled or nothing was chosen.
int PickColorListByDialog(QWidget *Owner, TColorLists_ *Lists, IMRLanguageManager *LanguageManager, int n)
{
    TColorListsF form(Owner, Lists, LanguageManager, n);
    if (ShowModal(&form) != mrOk)
        return -1;
    return form.Accept();
}
