/*
 * Runs a modal picker that lets the user choose a text style from a library, by its sample line or
 * by its number. The library box decides the draw, the draw fills the list, and each line carries
 * its style number for the number box. List and box update each other, with FSyncing raised around
 * changes made in code so that they do not echo. Init fills the library box and must come before
 * Execute, which may then be run repeatedly.
 */
#include "transfers/fGetTxtStyleFromLib.h"

#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {


constexpr int StyleRowHeight = 75;

// The style number of a draw's item; 0 for one without.
qint32 StyleNumber(const TSymbolTransferDraw *Draw, int Index)
{
    // The value is read as an integer and may not be one; the failure is logged and answered with
    // 0, so one such style does not stop the whole list from being filled.
    try {
        return Draw->GetItemValue(Index).AsInteger();
    } catch (const Exception &e) {
        qDebug() << "TGetTxtStyleFromLibF: a style without a number:" << e.Message();
        return 0;
    }
}

} // namespace

TGetTxtStyleFromLibF::TGetTxtStyleFromLibF(QWidget *Owner) : TFormEx(Owner)
{
    setObjectName(QStringLiteral("GetTxtStyleFromLibF"));
    auto *layout = new QVBoxLayout(this);
    laLibs = NamedControl(new QLabel(QStringLiteral("Text style library"), this), "laLibs");
    cbLibs = NamedControl(new QComboBox(this), "cbLibs");
    laLibs->setBuddy(cbLibs);
    laStyles = NamedControl(new QLabel(QStringLiteral("Text styles"), this), "laStyles");
    lbStyles = NamedControl(new TSampleListWidget(this, StyleRowHeight), "lbStyles");
    // Leaves room for three sample rows: 3 * 75 = 225 pixels high.
    lbStyles->setMinimumSize(280, 3 * StyleRowHeight);
    laStyles->setBuddy(lbStyles);
    laStyleID = NamedControl(new QLabel(QStringLiteral("Style number"), this), "laStyleID");
    seStyleID = NamedControl(new TSpinEditEx(this), "seStyleID");
    laStyleID->setBuddy(seStyleID);
    layout->addWidget(laLibs);
    layout->addWidget(cbLibs);
    layout->addWidget(laStyles);
    layout->addWidget(lbStyles, 1);
    auto *number = new QHBoxLayout;
    number->addWidget(laStyleID);
    number->addWidget(seStyleID, 1);
    layout->addLayout(number);
    layout->addLayout(CreateButtonRow(this, btOK, btCancel, &btHelp));
    // The dialog takes the size its layout asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The draw is looked up at each painting, so the samples follow the library box without the
    // delegate being set again.
    lbStyles->Delegate()->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, qint32 State) {
        DrawSymbolTransferItem(lbStyles, &Canvas, Index, Rect, State, ChosenDraw(), true, false);
    };
    connect(cbLibs, &QComboBox::activated, this, [this] { cbLibsChange(); });
    connect(lbStyles, &QListWidget::itemClicked, this, [this] { lbStylesClick(); });
    connect(lbStyles, &QListWidget::currentRowChanged, this, [this] {
        if (!FSyncing)
            lbStylesClick();
    });
    connect(seStyleID->lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (!FSyncing)
            seStyleIDChange();
    });
    ConnectOKButton(this, btOK, [this](bool &CanClose) { FormCloseQuery(CanClose); });
    connect(btHelp, &QPushButton::clicked, this, [this] { btHelpClick(); });
}

TGetTxtStyleFromLibF::~TGetTxtStyleFromLibF() = default;

QString TGetTxtStyleFromLibF::Text(const char *Key, const char *BuiltIn) const
{
    return TransfersText(Application, Key, BuiltIn);
}

void TGetTxtStyleFromLibF::Init(ITransfersApplication *AApplication)
{
    Application = AApplication;
    setWindowTitle(Text("caGetTxtStyleFromLibCaption", "Text style"));
    btOK->setText(Text("btOK", "OK"));
    btCancel->setText(Text("btCancel", "Cancel"));
    btHelp->setText(Text("btHelp", "Help"));
    laLibs->setText(Text("caGetTxtStyleFromLibStyleLib", "Text style library"));
    laStyles->setText(Text("caGetTxtStyleFromLibStyle", "Text styles"));
    laStyleID->setText(Text("caGetTxtStyleFromLibStyleID", "Style number"));
    FSyncing = true;
    // The flag is raised while the box is filled and lowered before FillStyles, which raises and
    // lowers it by itself.
    FillLibraryBox(cbLibs, Application ? Application->StyleLibs() : nullptr);
    FSyncing = false;
    FillStyles();
    UpdateStyleNumber();
    LastLibrary = 0;
}

TSymbolTransferDraw *TGetTxtStyleFromLibF::ChosenDraw() const
{
    TStyleLibsList *libs = Application ? Application->StyleLibs() : nullptr;
    if (!libs || cbLibs->currentIndex() < 0)
        return nullptr;
    // The item's data gives the index in the application's style library list; an index outside
    // the present count yields null, and the list is then filled as empty.
    const int index = cbLibs->currentData().toInt();
    return index >= 0 && index < libs->Count() ? GetStyleLibDraw(libs->GetItem(index)) : nullptr;
}

void TGetTxtStyleFromLibF::FillStyles()
{
    const TSymbolTransferDraw *draw = ChosenDraw();
    FSyncing = true;
    // Painting is held back until all lines are in place, so the user does not see the list grow
    // line by line.
    lbStyles->setUpdatesEnabled(false);
    lbStyles->clear();
    const int n = draw ? draw->GetCount() : 0;
    for (int i = 0; i < n; ++i)
        (new QListWidgetItem(QString::number(i), lbStyles))->setData(Qt::UserRole, StyleNumber(draw, i));
    // An empty library leaves no current row, which FormCloseQuery later refuses.
    lbStyles->setCurrentRow(n > 0 ? 0 : -1);
    lbStyles->setUpdatesEnabled(true);
    FSyncing = false;
}

void TGetTxtStyleFromLibF::UpdateStyleNumber()
{
    const TSymbolTransferDraw *draw = ChosenDraw();
    const bool syncing = FSyncing;
    FSyncing = true;
    if (draw && draw->GetCount() > 0) {
        // The two ends are ordered first, so a draw that begins with style 30 and ends with 10
        // still gives the range 10 to 30. The range is set before the value, so that the value
        // meets the bounds of this library and not those of the one before.
        const qint32 first = StyleNumber(draw, 0), last = StyleNumber(draw, draw->GetCount() - 1);
        seStyleID->setRange(std::min(first, last), std::max(first, last));
    }
    if (const QListWidgetItem *item = lbStyles->currentItem())
        seStyleID->setValue(item->data(Qt::UserRole).toInt());
    // Puts back what was there on entry, so a caller holding the flag does not lose it.
    FSyncing = syncing;
}

bool TGetTxtStyleFromLibF::Execute(qint32 &LibIndex, qint32 &StylePosition)
{
    FSyncing = true;
    SelectLibraryBoxItem(cbLibs, LibIndex);
    FSyncing = false;
    // Refilling makes the first style current, so the caller's position has to be applied
    // afterwards. A position outside the list, such as 3 in a list of 3, clears the current row
    // instead.
    FillStyles();
    FSyncing = true;
    lbStyles->setCurrentRow(StylePosition >= 0 && StylePosition < lbStyles->count() ? StylePosition : -1);
    FSyncing = false;
    UpdateStyleNumber();
    LastLibrary = cbLibs->currentIndex();
    // Both references are still untouched here, so Cancel hands back the values that came in.
    if (ShowModal(this) != mrOk)
        return false;
    LibIndex = cbLibs->currentData().toInt();
    StylePosition = lbStyles->currentRow();
    return true;
}

void TGetTxtStyleFromLibF::cbLibsChange()
{
    // Choosing the current library again also emits activated; returning early keeps the chosen
    // style.
    if (cbLibs->currentIndex() == LastLibrary)
        return;
    FillStyles();
    UpdateStyleNumber();
    LastLibrary = cbLibs->currentIndex();
}

void TGetTxtStyleFromLibF::lbStylesClick()
{
    UpdateStyleNumber();
}

void TGetTxtStyleFromLibF::seStyleIDChange()
{
    // Text without a number leaves -1, which clears the list's current row.
    qint32 number = 0;
    int row = -1;
    if (seStyleID->TypedValue(number))
        row = RowOfNumber(lbStyles, number);
    // Raised so that the row change does not call lbStylesClick, which would overwrite the text
    // being typed.
    FSyncing = true;
    lbStyles->setCurrentRow(row);
    FSyncing = false;
}

void TGetTxtStyleFromLibF::btHelpClick()
{
    // Zero stands for no topic, and then the button does nothing; a topic that cannot be shown is
    // only logged.
    const qint32 context = Application ? Application->CurrentActionHelpContext() : 0;
    if (context != 0 && !ApplicationHelpContext(context))
        qDebug() << "TGetTxtStyleFromLibF: no help for topic" << context;
}

void TGetTxtStyleFromLibF::FormCloseQuery(bool &CanClose)
{
    const TSymbolTransferDraw *draw = ChosenDraw();
    CanClose = draw && draw->GetCount() > 0 && cbLibs->currentIndex() >= 0 && lbStyles->currentRow() >= 0;
    if (CanClose)
        return;
    Beep();
    MessageBox(this, Text("msGetTxtStyleFromLibNoSelSymbol", "Choose a text style."), QString(), MB_ICONERROR);
}
