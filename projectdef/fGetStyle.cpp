/*
 * Lets the user pick a style library in a combo box and one of its styles in a drawn list.
 * LibraryFile and Style must be set before ShowLibrary(true) fills the list; after that, a library
 * change refills it and a click stores the new style number. SelectStyleByDialog writes to the
 * caller's variables only after mrOk, so a cancelled dialog leaves them as they were.
 */
#include "projectdef/fGetStyle.h"

#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "projectdef/fZnackyDBF.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <memory>

TGetStyleF::TGetStyleF(QWidget *Owner, IZnackyDBFApplication *Application) : QDialog(Owner), FApplication(Application)
{
    setObjectName(QStringLiteral("TGetStyleF"));
    if (FApplication)
        FLanguageManager = FApplication->LanguageManager();
    const auto text = [this](const char *Key) { return ZnackyText(FLanguageManager.get(), QLatin1String(Key)); };
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    cbLibs = new QComboBox(this);
    cbLibs->setObjectName(QStringLiteral("cbLibs"));
    Label1->setBuddy(cbLibs);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    lbLib = new TSampleListWidget(this, 72);
    lbLib->setObjectName(QStringLiteral("lbLib"));
    Label2->setBuddy(lbLib);
    // FDraw is looked up at each paint, so a change of library needs no new handler, and nothing
    // is drawn while no library is shown.
    lbLib->Delegate()->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, qint32 State) {
        if (FDraw)
            DrawSymbolTransferItem(lbLib, &Canvas, Index, Rect, State, FDraw.get(), true, false);
    };
    QHBoxLayout *buttons = CreateButtonRow(this, btOK, btCancel, nullptr);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(cbLibs);
    layout->addWidget(Label2);
    layout->addWidget(lbLib, 1);
    layout->addLayout(buttons);
    resize(320, 460);

    setWindowTitle(text("caGetStyleCaption"));
    Label1->setText(text("caGetStyleLibs"));
    Label2->setText(text("caGetStyleStyle"));
    btOK->setText(text("btOK"));
    btCancel->setText(text("btCancel"));
    if (TStyleLibsList *libs = FApplication ? FApplication->StyleLibs() : nullptr) {
        const QSignalBlocker blocker(cbLibs);
        for (int i = 0; i < libs->Count(); ++i)
            cbLibs->addItem(libs->GetItem(i)->Name, i);
    }

    // The activated signal comes only from the user's choice, so ShowLibrary can set the combo row
    // without starting cbLibsChange.
    connect(cbLibs, qOverload<int>(&QComboBox::activated), this, &TGetStyleF::cbLibsChange);
    connect(lbLib, &QListWidget::itemClicked, this, &TGetStyleF::lbLibClick);
    // Keyboard moves arrive here; the click signal above also covers a click on the row that is
    // already current, which changes no row.
    connect(lbLib, &QListWidget::currentRowChanged, this, &TGetStyleF::lbLibClick);
    connect(btOK, &QPushButton::clicked, this, &TGetStyleF::btOKClick);
}

void TGetStyleF::ShowLibrary(bool SelectStyle)
{
    TStyleLibsList *libs = FApplication ? FApplication->StyleLibs() : nullptr;
    // The list's signals are held back during the whole refill, so lbLibClick does not run and
    // Style keeps its number for the search below.
    const QSignalBlocker blocker(lbLib);
    lbLib->clear();
    FDraw = nullptr;
    ShownLibrary = -1;
    if (!libs || libs->Count() == 0)
        return;
    int index = libs->IndexOfFile(LibraryFile);
    if (index < 0)
        index = 0;
    {
        const QSignalBlocker comboBlocker(cbLibs);
        cbLibs->setCurrentIndex(index);
    }
    // Combo rows were added in library order, so the library index is also the combo row.
    // LibraryFile is left alone when the first library stands in; ShownLibrary tells which one is
    // really shown.
    ShownLibrary = index;
    FDraw = GetStyleLibSharedDraw(libs->GetItem(index));
    if (!FDraw)
        return;
    try {
        FDraw->BuildStyles(-1, -1);
    } catch (const Exception &e) {
        // The styles made before the failure are shown; the reason goes to the log.
        PlatformLog(48, QStringLiteral("TGetStyleF"), QStringLiteral("ShowLibrary - error: ") + e.Message());
    }
    for (int i = 0; i < FDraw->GetCount(); ++i) {
        // Giving lbLib as parent appends the row, so list row i stays draw item i, which the
        // painting and the row found by IndexOfValue rely on.
        auto *row = new QListWidgetItem(FDraw->GetItemValueText(i), lbLib);
        row->setData(Qt::UserRole, FDraw->GetItemValue(i).IsNumeric() ? FDraw->GetItemValue(i).AsInteger() : 0);
    }
    if (SelectStyle && lbLib->count() > 0) {
        const int row = FDraw->IndexOfValue(Style);
        lbLib->setCurrentRow(row >= 0 ? row : 0);
    }
}

void TGetStyleF::cbLibsChange()
{
    TStyleLibsList *libs = FApplication ? FApplication->StyleLibs() : nullptr;
    const int index = cbLibs->currentIndex();
    // Choosing the library already shown does nothing, which keeps the selected style. After a
    // real change no style is selected, and OK is refused until one is picked.
    if (!libs || index < 0 || index >= libs->Count() || index == ShownLibrary)
        return;
    LibraryFile = libs->GetItem(index)->FileName;
    ShowLibrary(false);
}

void TGetStyleF::lbLibClick()
{
    QListWidgetItem *row = lbLib->currentItem();
    if (row)
        Style = row->data(Qt::UserRole).toInt();
}

void TGetStyleF::btOKClick()
{
    if (!lbLib->currentItem() || !lbLib->currentItem()->isSelected()) {
        MessageDlg(ZnackyText(FLanguageManager.get(), QStringLiteral("msGetStyleNoSelStyle")), TMsgDlgType::mtError,
                   mbOK);
        return;
    }
    SetModalResult(this, mrOk);
}

bool SelectStyleByDialog(QWidget *Owner, IZnackyDBFApplication *Application, qint32 &Style, QString &LibraryFile)
{
    auto form = std::make_unique<TGetStyleF>(Owner, Application);
    form->LibraryFile = LibraryFile;
    form->Style = Style;
    form->ShowLibrary(true);
    if (ShowModal(form.get()) != mrOk)
        return false;
    TStyleLibsList *libs = Application ? Application->StyleLibs() : nullptr;
    if (libs && form->ShownLibrary >= 0 && form->ShownLibrary < libs->Count())
        LibraryFile = libs->GetItem(form->ShownLibrary)->FileName;
    // The number comes from the selected row and not from form->Style: if style 7 is not in the
    // library, row 0 is selected while form->Style still holds 7, and row 0's number is returned.
    if (QListWidgetItem *row = form->lbLib->currentItem(); row && row->isSelected())
        Style = row->data(Qt::UserRole).toInt();
    return true;
}
