/*
 * Shows the symbols of a transfer or a library on three pages, one for each geometry kind. Both
 * entry functions pick three draws and call RunPreview, which builds the form, lets Prepare take
 * the draws and shows the dialog only if at least one of them has items. ShowCounts sizes the
 * lists and hides empty pages, both at the start and whenever DrawRebuilt hears that one of the
 * draws was built again. Page index, list and draw belong together through the kind: kind 1 is
 * page 0, kind 3 is page 2.
 */
#include "transfers/fPreviewSymTrf.h"

#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"
#include "transfers/fSymbolPreview.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSizeGrip>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {


// All three lists use this row height, whatever image height their draws have.
constexpr int PreviewRowHeight = 40;

} // namespace

TPreviewSymTrfF::TPreviewSymTrfF(QWidget *Owner, ITransfersApplication *AApplication)
    : TFormEx(Owner, Qt::Tool), Application(AApplication)
{
    setObjectName(QStringLiteral("PreviewSymTrfF"));
    setWindowTitle(QStringLiteral("Symbols"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 0, 0);
    pgSym = NamedControl(new QTabWidget(this), "pgSym");
    const char *pageNames[3] = {"tsPoints", "tsLines", "tsAreas"};
    const char *listNames[3] = {"lbPoints", "lbLines", "lbAreas"};
    const char *captions[3] = {"Points", "Lines", "Areas"};
    // The arrays hold the addresses of the members, so one loop can create and store all three
    // pages. Their order must stay points, lines, areas, because List, Draw and CurrentKind count
    // on it.
    QWidget **pages[3] = {&tsPoints, &tsLines, &tsAreas};
    TSampleListView **lists[3] = {&lbPoints, &lbLines, &lbAreas};
    for (int i = 0; i < 3; ++i) {
        const qint32 kind = i + 1;
        *pages[i] = NamedControl(new QWidget(pgSym), pageNames[i]);
        auto *pageLayout = new QVBoxLayout(*pages[i]);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        TSampleListView *list = NamedControl(new TSampleListView(*pages[i], PreviewRowHeight), listNames[i]);
        *lists[i] = list;
        pageLayout->addWidget(list);
        pgSym->addTab(*pages[i], QString::fromLatin1(captions[i]));
        // The draw is fetched by kind at each paint. The constructor runs before Prepare has set
        // the draws, so a pointer captured here would still be null.
        list->Delegate()->OnDrawItem = [this, kind, list](QPainter &Canvas, int Index, const QRect &Rect,
                                                          qint32 State) {
            DrawSymbolTransferItem(list, &Canvas, Index, Rect, State, Draw(kind), true, true);
        };
        connect(list, &QListView::clicked, this, [this] { ListClick(); });
        connect(list, &QListView::doubleClicked, this, [this] { PreviewSymbol(); });
    }
    layout->addWidget(pgSym, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    tbPreview = NamedControl(new QToolBar(this), "tbPreview");
    TBXItem3 = NamedControl(new QToolButton(this), "TBXItem3");
    TBXItem3->setText(QStringLiteral("\U0001F50D"));
    tbPreview->addWidget(TBXItem3);
    btClose = NamedControl(new QPushButton(QStringLiteral("Close"), this), "btClose");
    btHelp = NamedControl(new QPushButton(QStringLiteral("Help"), this), "btHelp");
    btClose->setDefault(true);
    btHelp->setAutoDefault(false);
    bottom->addWidget(tbPreview);
    bottom->addStretch(1);
    bottom->addWidget(btClose);
    bottom->addWidget(btHelp);
    bottom->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
    auto *panel = new QWidget(this);
    panel->setFixedHeight(33);
    panel->setLayout(bottom);
    layout->addWidget(panel);

    connect(TBXItem3, &QToolButton::clicked, this, [this] { PreviewSymbol(); });
    connect(btClose, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    // HelpContext is read when the button is pressed, since Prepare sets it only after this
    // connection is made.
    connect(btHelp, &QPushButton::clicked, this, [this] {
        if (HelpContext != 0 && !ApplicationHelpContext(HelpContext))
            qDebug() << "TPreviewSymTrfF: no help for topic" << HelpContext;
    });
    resize(300, 420);
    connect(&TSymbolDrawEvents::Instance(), &TSymbolDrawEvents::Rebuilt, this,
            [this](const TSymbolTransferDraw *Draw) { DrawRebuilt(Draw); });
}

TPreviewSymTrfF::~TPreviewSymTrfF() = default;

void TPreviewSymTrfF::SetCaptions(IMRLanguageManager *LanguageManager)
{
    if (!LanguageManager)
        return;
    setWindowTitle(LanguageManager->getText(QStringLiteral("caPreviewSymTrfCaption")));
    pgSym->setTabText(0, LanguageManager->getText(QStringLiteral("txPoints")));
    pgSym->setTabText(1, LanguageManager->getText(QStringLiteral("txLines")));
    pgSym->setTabText(2, LanguageManager->getText(QStringLiteral("txAreas")));
    btClose->setText(LanguageManager->getText(QStringLiteral("btClose")));
    btHelp->setText(LanguageManager->getText(QStringLiteral("btHelp")));
}

// The kind is normalised first, so a caller may pass a kind outside 1..3; one that does not map to
// a page gives null.
TSampleListView *TPreviewSymTrfF::List(qint32 Kind) const
{
    switch (NormalizeGeometryKind(Kind)) {
    case 1: return lbPoints;
    case 2: return lbLines;
    case 3: return lbAreas;
    default: return nullptr;
    }
}

TSymbolTransferDraw *TPreviewSymTrfF::Draw(qint32 Kind) const
{
    switch (NormalizeGeometryKind(Kind)) {
    case 1: return PointsDraw.get();
    case 2: return LinesDraw.get();
    case 3: return AreasDraw.get();
    default: return nullptr;
    }
}

bool TPreviewSymTrfF::Prepare(TSymbolTransferDrawPtr APointsDraw, TSymbolTransferDrawPtr ALinesDraw,
                              TSymbolTransferDrawPtr AAreasDraw, qint32 Kind, qint32 AHelpContext)
{
    // The draws must be in place before ShowCounts, which reads them through Draw. If none has
    // items, the help topics are not set and the caller must not show the form.
    PointsDraw = std::move(APointsDraw);
    LinesDraw = std::move(ALinesDraw);
    AreasDraw = std::move(AAreasDraw);
    if (!ShowCounts())
        return false;
    // A Kind that normalises to nothing positive, or whose page is hidden, leaves the page that
    // ShowCounts settled on.
    const qint32 wanted = NormalizeGeometryKind(Kind);
    if (wanted > 0 && pgSym->isTabVisible(wanted - 1))
        pgSym->setCurrentIndex(wanted - 1);
    HelpContext = AHelpContext;
    SetHelpContext(this, HelpContext);
    // Runs over all child widgets, so a help request from any control leads to the same topic.
    for (QWidget *control : findChildren<QWidget *>())
        SetHelpContext(control, HelpContext);
    return true;
}

// With 0 points, 12 lines and 5 areas, the points page is hidden, first becomes 1 and the lines
// page is the one to fall back on. A missing draw counts as 0 items.
bool TPreviewSymTrfF::ShowCounts()
{
    int first = -1;
    for (qint32 kind = 1; kind <= 3; ++kind) {
        const int count = Draw(kind) ? Draw(kind)->GetCount() : 0;
        TSampleListView *list = List(kind);
        list->SetCount(count);
        list->viewport()->update();
        pgSym->setTabVisible(kind - 1, count > 0);
        if (count > 0 && first < 0)
            first = kind - 1;
    }
    if (first < 0)
        return false;
    // The current page changes only if it has been hidden, so a rebuild does not take the user off
    // a page that still has symbols.
    if (!pgSym->isTabVisible(pgSym->currentIndex()))
        pgSym->setCurrentIndex(first);
    return true;
}

// The signal reports every draw that is rebuilt; others than these three are ignored. The
// parameter hides the method Draw here, so the members are compared directly.
void TPreviewSymTrfF::DrawRebuilt(const TSymbolTransferDraw *Draw)
{
    if (Draw && (Draw == PointsDraw.get() || Draw == LinesDraw.get() || Draw == AreasDraw.get()))
        ShowCounts();
}

qint32 TPreviewSymTrfF::CurrentKind() const
{
    return pgSym->currentIndex() + 1;
}

void TPreviewSymTrfF::PreviewSymbol()
{
    const qint32 kind = CurrentKind();
    const TSymbolTransferDraw *draw = Draw(kind);
    // The draw's own GeometryKind is passed on, not the page's kind. The focus is taken back only
    // if the preview was really shown.
    if (draw && ShowDrawItemInPreview(Application, this, draw, List(kind)->CurrentRow(), draw->GeometryKind))
        activateWindow();
}

// A single click only refreshes a preview window that is already visible; opening it takes a
// double click or the toolbar button.
void TPreviewSymTrfF::ListClick()
{
    if (Application && Application->IsSymbolPreviewVisible())
        PreviewSymbol();
}

void TPreviewSymTrfF::hideEvent(QHideEvent *Event)
{
    if (Application)
        Application->CloseSymbolPreview();
    TFormEx::hideEvent(Event);
}

namespace {

// The form lives on the stack, so returning false destroys it without it ever having been shown. A
// true answer means the dialog was shown and has been closed again.
bool RunPreview(QWidget *Owner, ITransfersApplication *Application, TSymbolTransferDrawPtr Points,
                TSymbolTransferDrawPtr Lines, TSymbolTransferDrawPtr Areas, qint32 HelpContext, qint32 Kind,
                IMRLanguageManager *LanguageManager)
{
    TPreviewSymTrfF form(Owner, Application);
    form.SetCaptions(LanguageManager);
    if (!form.Prepare(std::move(Points), std::move(Lines), std::move(Areas), Kind, HelpContext))
        return false;
    ShowModal(&form);
    return true;
}

} // namespace

bool PreviewSymbolTransfer(QWidget *Owner, ITransfersApplication *Application, TSymbolTransfersItem *Item,
                           qint32 HelpContext, qint32 Kind, IMRLanguageManager *LanguageManager)
{
    if (!Item)
        return false;
    return RunPreview(Owner, Application, Item->PointsDraw, Item->LinesDraw, Item->AreasDraw, HelpContext, Kind,
                      LanguageManager);
}

bool PreviewSymbolLibrary(QWidget *Owner, ITransfersApplication *Application, TObjectItem *Entry,
                          qint32 HelpContext, qint32 Kind, IMRLanguageManager *LanguageManager)
{
    // The cast gives null both for a null Entry and for an entry of another type, so one test
    // covers the two cases.
    const auto *entry = dynamic_cast<const TSymbolLibsItem *>(Entry);
    if (!entry)
        return false;
    return RunPreview(Owner, Application, entry->PointsDraw, entry->LinesDraw, entry->AreasDraw, HelpContext, Kind,
                      LanguageManager);
}
