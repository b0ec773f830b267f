/*
 * Lets the user tick styles of a symbol library and adds tables for them to the project tree.
 * ReadStyleLibByDialog finds the library, renders its samples and only then opens the form, whose
 * constructor makes one table definition per style. Draw items, list rows and entries of Tables
 * share one index, which painting, clicking and editing all rely on. The ticks live in the tables'
 * ImportSelected, not in the list widget, so each change of them is followed by a repaint. OK
 * passes the tables to AddImportedTables and closes the dialog if that succeeds.
 */
#include "projectdef/fReadStyleLib.h"

#include "foundation/fGetString.h"
#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "projectdef/fZnackyDBF.h"
#include "projectdef/uImportTables.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
constexpr int ReadStyleLibHelpContext = 1098;
// Gap in pixels between the row's left edge and its check box. DrawRow and eventFilter both use
// it, so the painted box and the clickable area move together.
constexpr int ReadStyleCheckLeft = 5;
} // namespace

// Draw should already have its styles built, since the row height, the number of rows and the
// descriptions are taken from it here. With no draw the list stays empty.
TReadStyleLibF::TReadStyleLibF(TZnackyDBFF *Editor, IZnackyDBFApplication *Application, QTreeWidgetItem *Root,
                               std::shared_ptr<TSymbolTransferDraw> Draw, const QString &LibraryFile,
                               const QString &LibraryDescription)
    : QDialog(Editor), FEditor(Editor), FRoot(Root), FDraw(std::move(Draw))
{
    setObjectName(QStringLiteral("TReadStyleLibF"));
    if (Application)
        FLanguageManager = Application->LanguageManager();
    ImageList2 = BuildCheckBoxImages();

    laSym = new QLabel(this);
    laSym->setObjectName(QStringLiteral("laSym"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    const auto action = [this](QAction *&Action, const char *Name) {
        Action = new QAction(this);
        Action->setObjectName(QLatin1String(Name));
    };
    action(acAllY, "acAllY");
    action(acAllN, "acAllN");
    action(acInvert, "acInvert");
    action(acDescr, "acDescr");
    TBXToolbar1 = new QToolBar(this);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    TBXToolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TBXToolbar1->addAction(acAllY);
    TBXToolbar1->addAction(acAllN);
    TBXToolbar1->addAction(acInvert);
    TBXToolbar1->addSeparator();
    TBXToolbar1->addAction(acDescr);
    // The header's two sections of fixed width; their titles are the same in every language.
    hc = new QHeaderView(Qt::Horizontal, this);
    hc->setObjectName(QStringLiteral("hc"));
    auto *sections = new QStandardItemModel(0, 2, hc);
    sections->setHorizontalHeaderLabels({QStringLiteral("Styl"), QStringLiteral("Popis")});
    hc->setModel(sections);
    hc->setSectionResizeMode(QHeaderView::Fixed);
    hc->resizeSection(0, 300);
    hc->resizeSection(1, 200);
    hc->setSectionsClickable(false);
    // Rows are as high as the rendered samples, 24 pixels without a draw, and at least 1 so that a
    // zero height cannot collapse them.
    lbStyles = new TSampleListWidget(this, qMax(FDraw ? FDraw->GetImageHeight() : 24, 1));
    lbStyles->setObjectName(QStringLiteral("lbStyles"));
    lbStyles->Delegate()->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, qint32 State) {
        DrawRow(Canvas, Index, Rect, State);
    };
    // Two filters are needed because mouse presses arrive at the list's viewport while key presses
    // arrive at the list itself.
    lbStyles->viewport()->installEventFilter(this);
    lbStyles->installEventFilter(this);
    QHBoxLayout *buttons = CreateButtonRow(this, btOK, btCancel, &btHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(laSym);
    layout->addWidget(Label1);
    layout->addWidget(TBXToolbar1);
    layout->addWidget(hc);
    layout->addWidget(lbStyles, 1);
    layout->addLayout(buttons);
    resize(540, 440);

    setWindowTitle(Text(QStringLiteral("caZDBFReadSLCaption")));
    Label1->setText(Text(QStringLiteral("caZDBFReadSLHelp")));
    acAllY->setText(Text(QStringLiteral("caZDBFReadSLAllYes")));
    acAllN->setText(Text(QStringLiteral("caZDBFReadSLAllNo")));
    acInvert->setText(Text(QStringLiteral("caZDBFReadSLInvert")));
    acDescr->setText(Text(QStringLiteral("caZDBFReadSLDescr")));
    btOK->setText(Text(QStringLiteral("btOK")));
    btCancel->setText(Text(QStringLiteral("btCancel")));
    btHelp->setText(Text(QStringLiteral("btHelp")));
    laSym->setText(LibraryDescription);

    // One text table per style, in the draw's order.
    for (int i = 0; FDraw && i < FDraw->GetCount(); ++i) {
        const OleVariant value = FDraw->GetItemValue(i);
        // Stays 0 when the value cannot be read as an integer. The failure is only logged, and the
        // style still gets its row, which keeps the rows in step with the draw.
        qint32 number = 0;
        try {
            number = value.AsInteger();
        } catch (const Exception &e) {
            PlatformLog(64, QStringLiteral("TReadStyleLibF"), QStringLiteral("FormShow - error: ") + e.Message());
        }
        // A style number names the table as a number (T0001), whatever integer type the draw holds it in.
        auto table = std::make_unique<TTableDef_>(1, true, value.IsOrdinal() ? OleVariant::FromI4(number) : value);
        table->Description = FDraw->GetItemStyleName(i);
        table->SymbolLibrary = LibraryFile;
        table->Symbol = number;
        // A style starts ticked only if FindFreeTableNode finds nothing under the root for its
        // table name. The name must be known by then, so this follows the construction of the
        // table.
        table->ImportSelected = !FindFreeTableNode(FRoot, table->GetName());
        // The row and its table are added in the same pass, one each, so row i keeps matching
        // Tables[i]. Sorting or filtering the list would break this.
        auto *row = new QListWidgetItem(table->Description, lbStyles);
        row->setData(Qt::UserRole, i);
        Tables.push_back(std::move(table));
    }

    connect(acAllY, &QAction::triggered, this, &TReadStyleLibF::acAllYExecute);
    connect(acAllN, &QAction::triggered, this, &TReadStyleLibF::acAllNExecute);
    connect(acInvert, &QAction::triggered, this, &TReadStyleLibF::acInvertExecute);
    connect(acDescr, &QAction::triggered, this, &TReadStyleLibF::acDescrExecute);
    connect(lbStyles, &QListWidget::itemDoubleClicked, this, &TReadStyleLibF::acDescrExecute);
    connect(btOK, &QPushButton::clicked, this, &TReadStyleLibF::btOKClick);
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(ReadStyleLibHelpContext); });
}

TReadStyleLibF::~TReadStyleLibF() = default;

QString TReadStyleLibF::Text(const QString &Key) const
{
    return ZnackyText(FLanguageManager.get(), Key);
}

void TReadStyleLibF::DrawRow(QPainter &Canvas, int Index, const QRect &Rect, qint32 State)
{
    // Guards against a row that has no table behind it, since the index comes from the list and is
    // used on Tables.
    if (Index < 0 || Index >= int(Tables.size()))
        return;
    const QPalette palette = lbStyles->palette();
    Canvas.fillRect(Rect, palette.color(QPalette::Base));
    // Image 2 is the ticked box and image 1 the empty one.
    const QPixmap &check = ImageList2.at(Tables[size_t(Index)]->ImportSelected ? 2 : 1);
    const int checkTop = Rect.top() + (Rect.height() - check.height()) / 2;
    Canvas.drawPixmap(Rect.left() + ReadStyleCheckLeft, checkTop, check);
    const int sampleLeft = Rect.left() + ReadStyleCheckLeft + check.width() + 2;
    const int section0 = hc->sectionSize(0);
    // The sample fills what the check box leaves of the first section. With a 16-pixel box in a
    // row starting at 0 it begins at 5 + 16 + 2 = 23 and is 300 - 23 = 277 wide; qMax keeps the
    // width from going negative.
    const QRect sample(sampleLeft, Rect.top(), qMax(0, Rect.left() + section0 - sampleLeft), Rect.height());
    if (FDraw) {
        // The clip keeps a wide symbol from running into the description, and save and restore
        // stop it from affecting the drawing that follows.
        Canvas.save();
        Canvas.setClipRect(sample);
        DrawSymbolTransferImage(&Canvas, Index, sample, FDraw.get());
        Canvas.restore();
    }
    // The text ends at the section or at the row's edge, whichever comes first, less 5 pixels on
    // each side. In a row whose right edge is 449, the section at 300 gives min(200, 149) - 10 =
    // 139 pixels.
    const QRect textRect(Rect.left() + hc->sectionPosition(1) + 5, Rect.top(),
                         qMax(0, qMin(hc->sectionSize(1), Rect.right() - hc->sectionPosition(1)) - 10), Rect.height());
    Canvas.setPen(palette.color(QPalette::WindowText));
    Canvas.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                    Canvas.fontMetrics().elidedText(Tables[size_t(Index)]->Description, Qt::ElideRight,
                                                    textRect.width()));
    // Selection is shown by the frame alone. An unselected row gets a frame in the background
    // colour, so it does not show, and then a light line along its bottom.
    const QColor frame = (State & odSelected) ? palette.color(QPalette::Dark) : palette.color(QPalette::Base);
    Canvas.setPen(QPen(frame, 2));
    Canvas.setBrush(Qt::NoBrush);
    // The rectangle is drawn in by one pixel so that the pen, two pixels wide, stays within the
    // row.
    Canvas.drawRect(Rect.adjusted(1, 1, -1, -1));
    if (!(State & odSelected)) {
        Canvas.setPen(QPen(palette.color(QPalette::Light), 2));
        Canvas.drawLine(Rect.left(), Rect.bottom(), Rect.right(), Rect.bottom());
    }
}

// Toggles a tick by a left click on the box or by the space bar. The click is passed on
// afterwards, so the list still selects the row; the space key is consumed, even with no current
// row, so the list does not act on it as well.
bool TReadStyleLibF::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lbStyles->viewport() && Event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        const QPoint at = mouse->position().toPoint();
        QListWidgetItem *item = lbStyles->itemAt(at);
        if (mouse->button() == Qt::LeftButton && item) {
            const QRect rect = lbStyles->visualItemRect(item);
            const int size = ImageList2.at(0).height();
            // The same vertical centring as in DrawRow: a 16-pixel box in a 24-pixel row starts 4
            // pixels down, so clicks from 4 to 19 count.
            const int top = rect.top() + (rect.height() - size) / 2;
            if (at.x() > rect.left() + ReadStyleCheckLeft && at.x() < rect.left() + ReadStyleCheckLeft + size
                && at.y() >= top && at.y() < top + size)
                ToggleRow(lbStyles->row(item));
        }
    } else if (Watched == lbStyles && Event->type() == QEvent::KeyPress
               && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Space) {
        if (lbStyles->currentRow() >= 0)
            ToggleRow(lbStyles->currentRow());
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// Flips the tick in the table, which the list widget knows nothing about; without the explicit
// update the old box would stay on screen.
void TReadStyleLibF::ToggleRow(int Row)
{
    if (Row < 0 || Row >= int(Tables.size()))
        return;
    Tables[size_t(Row)]->ImportSelected = !Tables[size_t(Row)]->ImportSelected;
    lbStyles->viewport()->update();
}

void TReadStyleLibF::acAllYExecute()
{
    for (auto &table : Tables)
        table->ImportSelected = true;
    lbStyles->viewport()->update();
}

void TReadStyleLibF::acAllNExecute()
{
    for (auto &table : Tables)
        table->ImportSelected = false;
    lbStyles->viewport()->update();
}

// Each tick is flipped on its own, so running this twice restores the earlier choice.
void TReadStyleLibF::acInvertExecute()
{
    for (auto &table : Tables)
        table->ImportSelected = !table->ImportSelected;
    lbStyles->viewport()->update();
}

void TReadStyleLibF::acDescrExecute()
{
    const int row = lbStyles->currentRow();
    if (row < 0 || row >= int(Tables.size()))
        return;
    // Edits a copy of the description, so a cancelled input leaves the table untouched.
    QString text = Tables[size_t(row)]->Description;
    if (GetStringByDialog(this, Text(QStringLiteral("txDescription")), Text(QStringLiteral("txDescription")),
                          Text(QStringLiteral("btOK")), Text(QStringLiteral("btCancel")), nullptr, text)) {
        // The description is held twice: DrawRow paints the one in the table, while the list item
        // has its own text. Both are set so they stay the same.
        Tables[size_t(row)]->Description = text;
        lbStyles->item(row)->setText(text);
    }
    lbStyles->viewport()->update();
}

void TReadStyleLibF::btOKClick()
{
    // Plain pointers for the call; Tables keeps the ownership. Unticked tables are in the list
    // too, with ImportSelected telling them apart.
    QList<TTableDef_ *> tables;
    for (auto &table : Tables)
        tables << table.get();
    // When this returns false the dialog stays open with the ticks and descriptions still in
    // place.
    if (AddImportedTables(FEditor, FRoot, tables, false))
        SetModalResult(this, mrOk);
}

bool ReadStyleLibByDialog(TZnackyDBFF *Editor, IZnackyDBFApplication *Application, int Index, QTreeWidgetItem *Root)
{
    // A missing editor, application or library list, or an index outside 0 to Count() - 1, ends
    // here quietly with false and no message.
    TStyleLibsList *libs = Application ? Application->StyleLibs() : nullptr;
    if (!Editor || !libs || Index < 0 || Index >= libs->Count())
        return false;
    TStyleLibsItem *entry = libs->GetItem(Index);
    TSymbolTransferDrawPtr draw = GetStyleLibSharedDraw(entry);
    // The samples are rendered first; a library that cannot render them adds nothing.
    try {
        // Thrown so that a library without a draw takes the same path as a failed rendering: one
        // log entry, one message, and false.
        if (!draw)
            throw Exception(QStringLiteral("The library has no styles to show."));
        draw->BuildStyles(-1, -1);
    } catch (const Exception &e) {
        PlatformLog(48, QStringLiteral("TReadStyleLibF"), QStringLiteral("FormCreate - error: ") + e.Message());
        MessageDlg(FormatMessage(ZnackyText(Editor->LanguageManager.get(), QStringLiteral("msZDBFReadSLError")),
                                 {QDir::toNativeSeparators(entry->FileName), e.Message()}),
                   TMsgDlgType::mtError, mbOK);
        return false;
    }
    // The form shares ownership of the draw, so the samples remain available for painting as long
    // as it is open.
    auto form = std::make_unique<TReadStyleLibF>(Editor, Application, Root, draw, entry->FileName,
                                                 entry->Description);
    return ShowModal(form.get()) == mrOk;
}
