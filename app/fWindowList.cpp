/*
 * Shows a modal list and returns the zero-based index of the row the user picked, or -1. The two
 * chooser functions return early when there is nothing to list; otherwise they fill a TChooser
 * with one row per entry in list order, so that a row number is also the entry's index. TChooser
 * owns the dialog for the length of the call, and Run reads the selection once the dialog has
 * closed with mrOk. The dialog guards that result twice: OK stays disabled without a selection,
 * and done refuses mrOk.
 */
#include "app/fWindowList.h"

#include "app/uMirel32.h"
#include "foundation/uClassesEx.h"
#include "foundation/uImages.h"
#include "mapwindows/uMapWindows.h"
#include "platform/uModalRunner.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSizeGrip>
#include <QVBoxLayout>

TWindowListF::TWindowListF(QWidget *Owner)
    : QDialog(Owner)
{
    setObjectName(QStringLiteral("WindowListF"));
    setSizeGripEnabled(false);
    auto *layout = new QVBoxLayout(this);
    lvWindows = new QListWidget(this);
    lvWindows->setObjectName(QStringLiteral("lvWindows"));
    lvWindows->setViewMode(QListView::ListMode);
    lvWindows->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(lvWindows, 1);
    auto *panel = new QHBoxLayout;
    panel->addStretch(1);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    // Nothing is selected in a new list; SelectionChanged enables the button with the first
    // selected row.
    btOK->setEnabled(false);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    im2 = new QSizeGrip(this);
    im2->setObjectName(QStringLiteral("im2"));
    panel->addWidget(btOK);
    panel->addWidget(btCancel);
    panel->addWidget(im2, 0, Qt::AlignBottom | Qt::AlignRight);
    layout->addLayout(panel);
    resize(300, 320);
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(lvWindows, &QListWidget::itemSelectionChanged, this, &TWindowListF::SelectionChanged);
    connect(lvWindows, &QListWidget::itemDoubleClicked, this, &TWindowListF::WindowDblClick);
}

int TWindowListF::SelectedIndex() const
{
    // Single selection mode leaves at most one item here, so the first one is the whole selection.
    const QList<QListWidgetItem *> items = lvWindows->selectedItems();
    return items.isEmpty() ? -1 : lvWindows->row(items.first());
}

void TWindowListF::done(int Result)
{
    // Returning without the base call keeps the dialog open. Other results, such as mrCancel, pass
    // without a selected row.
    if (Result == mrOk && SelectedIndex() < 0)
        return;
    QDialog::done(Result);
}

// Also runs when the selection is cleared, which disables OK again.
void TWindowListF::SelectionChanged() { btOK->setEnabled(SelectedIndex() >= 0); }

void TWindowListF::WindowDblClick(QListWidgetItem *Item)
{
    if (Item)
        SetModalResult(this, mrOk);
}

namespace {
struct TChooser {
    std::unique_ptr<TWindowListF> Form;
    TImageList_ *Images = nullptr;

    TChooser(QWidget *Owner, TMirel32_ *Application, const QString &CaptionKey)
        : Form(std::make_unique<TWindowListF>(Owner))
        , Images(Application ? Application->ImageList() : nullptr)
    {
        // Without an application the button texts from the form's constructor stay.
        if (!Application)
            return;
        Form->setWindowTitle(Application->GetLangText(CaptionKey));
        Form->btOK->setText(Application->GetLangText(QStringLiteral("btOK")));
        Form->btCancel->setText(Application->GetLangText(QStringLiteral("btCancel")));
    }

    void AddRow(const QString &Caption, int ImageIndex)
    {
        // Giving the list as parent appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(Caption, Form->lvWindows);
        // An index outside the image list, -1 included, leaves the row with its text alone.
        if (Images && ImageIndex >= 0 && ImageIndex < Images->SmallImages.Count())
            item->setIcon(Images->SmallImages.Icon(ImageIndex));
    }

    int Run()
    {
        if (ShowModal(Form.get()) != mrOk)
            return -1;
        return Form->SelectedIndex();
    }
};
} // namespace

int ChooseWindowByDialog(QWidget *Owner, TMirel32_ *Application)
{
    if (!Application || !Application->VariantList || Application->VariantList->Count() == 0)
        return -1;
    TChooser chooser(Owner, Application, QStringLiteral("caWListCaption"));
    TVariantList *list = Application->VariantList.get();
    for (int i = 0; i < list->Count(); ++i) {
        const TVariantListItem *entry = list->GetItem(i);
        // An entry with empty Data passes -1 and so gets no icon.
        chooser.AddRow(entry->Name, entry->Data.IsEmpty() ? -1 : entry->Data.AsInteger());
    }
    return chooser.Run();
}

int SelectMapWindowByDialog(QWidget *Owner, TMirel32_ *Application, int Index)
{
    if (!Application || !Application->MapWindows || Application->MapWindows->Count() == 0)
        return -1;
    TChooser chooser(Owner, Application, QStringLiteral("caWListMapWindows"));
    const int image = chooser.Images ? chooser.Images->GetImageIndex(QStringLiteral("_window_Map")) : -1;
    for (int i = 0; i < Application->MapWindows->Count(); ++i)
        chooser.AddRow(Application->MapWindows->Items(i)->GetCaption(), image);
    // With three windows the rows are 0 to 2, so Index 3 or -1 preselects nothing and OK stays
    // disabled until the user picks a row.
    if (Index >= 0 && Index < chooser.Form->lvWindows->count())
        chooser.Form->lvWindows->setCurrentRow(Index);
    return chooser.Run();
}
