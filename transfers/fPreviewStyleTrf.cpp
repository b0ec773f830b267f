/*
 * Shows the samples of one text-style draw in a modal list. PreviewStyleTransfer has the draw
 * built again, gives it to a TPreviewStyleTrfF, sets the application and captions and runs the
 * dialog; PreviewStyleTransferItem does the same with an item's PointsDraw. The list reads the
 * shared draw whenever it paints, and DrawRebuilt counts the rows again after a later build.
 */
#include "transfers/fPreviewStyleTrf.h"

#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSizeGrip>
#include <QVBoxLayout>

TPreviewStyleTrfF::TPreviewStyleTrfF(QWidget *Owner, TSymbolTransferDrawPtr ADraw)
    : TFormEx(Owner, Qt::Tool), Draw(std::move(ADraw))
{
    setObjectName(QStringLiteral("PreviewStyleTrfF"));
    setWindowTitle(QStringLiteral("Text styles"));
    auto *layout = new QVBoxLayout(this);
    // The row height is taken from the draw once, here; without a draw, 70 is used and the list
    // stays empty.
    lbStyles = NamedControl(new TSampleListView(this, Draw ? Draw->GetImageHeight() : 70), "lbStyles");
    lbStyles->setMinimumSize(280, 300);
    layout->addWidget(lbStyles, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    btClose = NamedControl(new QPushButton(QStringLiteral("Close"), this), "btClose");
    btHelp = NamedControl(new QPushButton(QStringLiteral("Help"), this), "btHelp");
    btClose->setDefault(true);
    btHelp->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btClose);
    buttons->addWidget(btHelp);
    buttons->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
    layout->addLayout(buttons);

    lbStyles->SetCount(Draw ? Draw->GetCount() : 0);
    // The draw is looked up at paint time and no picture is kept, so a repaint is enough to show
    // rebuilt samples.
    lbStyles->Delegate()->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, qint32 State) {
        DrawSymbolTransferItem(lbStyles, &Canvas, Index, Rect, State, Draw.get(), true, false);
    };
    connect(&TSymbolDrawEvents::Instance(), &TSymbolDrawEvents::Rebuilt, this,
            [this](const TSymbolTransferDraw *ADraw) { DrawRebuilt(ADraw); });
    connect(btClose, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [this] { btHelpClick(); });
    resize(320, 420);
}

TPreviewStyleTrfF::~TPreviewStyleTrfF() = default;

void TPreviewStyleTrfF::DrawRebuilt(const TSymbolTransferDraw *ADraw)
{
    // The signal comes from one shared instance and reports other draws too; only the draw shown
    // here matters.
    if (!ADraw || ADraw != Draw.get())
        return;
    lbStyles->SetCount(Draw->GetCount());
    lbStyles->viewport()->update();
}

void TPreviewStyleTrfF::SetCaptions(IMRLanguageManager *LanguageManager)
{
    if (!LanguageManager)
        return;
    setWindowTitle(LanguageManager->getText(QStringLiteral("caPreviewStyleTrfCaption")));
    btClose->setText(LanguageManager->getText(QStringLiteral("btClose")));
    btHelp->setText(LanguageManager->getText(QStringLiteral("btHelp")));
}

void TPreviewStyleTrfF::btHelpClick()
{
    // Topic 0 counts as no topic, and so does a missing application; Help then does nothing.
    const qint32 context = Application ? Application->CurrentActionHelpContext() : 0;
    if (context != 0 && !ApplicationHelpContext(context))
        qDebug() << "TPreviewStyleTrfF: no help for topic" << context;
}

void PreviewStyleTransfer(QWidget *Owner, TSymbolTransferDrawPtr Draw, IMRLanguageManager *LanguageManager,
                          ITransfersApplication *Application)
{
    // Has to come before the form is made: the constructor reads the image height and the count,
    // and the pointer is moved away in the next statement.
    if (Draw)
        Draw->BuildStyles(-1, -1);
    TPreviewStyleTrfF form(Owner, std::move(Draw));
    form.Application = Application;
    form.SetCaptions(LanguageManager);
    ShowModal(&form);
}

void PreviewStyleTransferItem(QWidget *Owner, TSymbolTransfersItem *Item, IMRLanguageManager *LanguageManager,
                              ITransfersApplication *Application)
{
    PreviewStyleTransfer(Owner, Item ? Item->PointsDraw : nullptr, LanguageManager, Application);
}
