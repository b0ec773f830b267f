// The symbol trees: the point, line and area lists on the three list tabs. Each symbol is a bold line with its
// thumbnail, Id and description; each of its cells a line below it with its own thumbnail, its marks, size type,
// scale range and (lines and areas) number of layers. Thumbnails are drawn lazily, when a line is painted whose
// object the model marks for redrawing.
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "symboleditor/mainwindow/uGLRImages.h"
#include "symboleditor/mainwindow/uOptions.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "symbolmodel/uSymObjects8Layers.h"
#include "symbolmodel/uSymObjects8Symbols.h"
#include "symbolmodel/uSymRender.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>

namespace {

// Fills the three symbol trees from the library, paints their lines and switches between the tabs.
// Most work goes through one set of methods that take a kind number and pick tree, list, images
// and options by it; the named point, line and area methods only pass that number on.
// PreviewInvalid and PreviewImage, kept in each symbol and cell, link filling to painting: filling
// or invalidating sets the mark, and DrawTreeNode draws a marked thumbnail before it shows it.
// Selecting a line or changing the tab passes the focused object on to the property grid.
enum { tkPoints = 0, tkLines = 1, tkAreas = 2 };

// A capital with a ring above it and a letter that reaches below the baseline, so that the
// measured box spans the tall and the deep parts of a line of text.
const QString SampleText = QStringLiteral("\u016Ej");

// The object a line of a symbol tree shows: a symbol on level 0, a cell below it.
TPropObject NodeObject(const TNodePoint *Node)
{
    // No node, or a node without an object, gives an empty TPropObject, which clears the grid
    // through ShowProperties.
    if (!Node || !Node->Data)
        return TPropObject();
    // Data is an untyped pointer, so the level alone decides the cast. AddKindNode must store a
    // TSymbolItem_ pointer on level 0 and a TSymbolCell_ pointer below it.
    if (Node->Level == 0)
        return TPropObject(static_cast<TSymbolItem_ *>(Node->Data));
    return TPropObject(static_cast<TSymbolCell_ *>(Node->Data));
}

int TextHeight(const QFont &Font)
{
    return QFontMetrics(Font).boundingRect(SampleText).height();
}

// Header sections: width, minimum, alignment; the first three are fixed.
struct TSection {
    // Starting width in pixels; a section that is not fixed can be dragged down to Minimum.
    int Width;
    int Minimum;
    Qt::Alignment Align;
    bool Fixed;
};
// The position in the table is the header section number. The set-up loop reads one entry for each
// header section without a range test, so a header may not have more sections than there are
// entries here.
const TSection Sections[] = {{32, 32, Qt::AlignLeft, true},    {20, 20, Qt::AlignHCenter, true},
                             {20, 20, Qt::AlignLeft, true},    {70, 70, Qt::AlignLeft, false},
                             {100, 50, Qt::AlignRight, false}, {100, 50, Qt::AlignRight, false},
                             {75, 25, Qt::AlignRight, false}};

} // namespace

// Any number other than 0 and 1 ends at the areas, here as in KindList and KindImages, so a tab
// index must be checked for the range 0 to 2 before it is passed.
TUniTreeView *TMainF::KindTree(int Kind) const
{
    return Kind == tkPoints ? tvPoints : Kind == tkLines ? tvLines : tvAreas;
}

// Returns a borrowed pointer; the library keeps ownership, so the result must not be held after
// the library is replaced.
TSymbolList_ *TMainF::KindList(int Kind) const
{
    if (Kind == tkPoints)
        return FLibrary->Points.get();
    if (Kind == tkLines)
        return FLibrary->Lines.get();
    return FLibrary->Areas.get();
}

TImageList &TMainF::KindImages(int Kind) const
{
    return Kind == tkPoints ? *FPointImages : Kind == tkLines ? *FLineImages : *FAreaImages;
}

void TMainF::ConnectSymbolTrees()
{
    const QHeaderView *headers[] = {hcPoints, hcLines, hcAreas};
    for (int kind = tkPoints; kind <= tkAreas; ++kind) {
        TUniTreeView *tree = KindTree(kind);
        tree->SetOptions(TUniTreeOptions());
        tree->SetShowLines(false);
        tree->SetShowRoot(false);
        tree->SetShowButtons(false);
        tree->SetMultiSelect(true);
        tree->SetBorder(bsNone);
        tree->SetColor(clBtnFace);
        // The node passed in is ignored: several lines can be selected at once, and the grid
        // follows the focused one.
        tree->OnNodeSelect = [this](TCustomUniTreeView *Sender, TNodePoint *, bool &) {
            ShowProperties(NodeObject(Sender->GetFocusedNode()));
        };
        // The kind is captured by value, because the loop variable is gone by the time a line is
        // painted.
        tree->OnDrawNode = [this, kind](QWidget *, int Line, const QRect &Rect, int) { DrawTreeNode(kind, Line, Rect); };
        auto *header = const_cast<QHeaderView *>(headers[kind]);
        header->setStretchLastSection(false);
        header->setMinimumSectionSize(20);
        for (int i = 0; i < header->count(); ++i) {
            const TSection &s = Sections[i];
            header->resizeSection(i, s.Width);
            header->setSectionResizeMode(i, s.Fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
            header->model()->setHeaderData(i, Qt::Horizontal, QVariant::fromValue(int(s.Align | Qt::AlignVCenter)),
                                           Qt::TextAlignmentRole);
        }
        // hcPointsSectionTrack, hcLinesSectionTrack, hcAreasSectionTrack: the columns follow the dragged boundary.
        connect(header, &QHeaderView::sectionResized, tree, [header, tree](int Section, int, int NewSize) {
            // Setting the size back raises this signal again. Section 4 dragged to 30 is set to
            // 50; the second call gets 50, which is not below the minimum, and the chain ends.
            if (Section < int(std::size(Sections)) && NewSize < Sections[Section].Minimum)
                header->resizeSection(Section, Sections[Section].Minimum);
            // The cell lines take their column positions from the header when they are painted, so
            // a new width shows only after a repaint.
            tree->viewport()->update();
        });
    }
    tvPoints->OnDblClick = [this](QObject *) { tvPointsMouseDown(true); };
    BuildStateImages(imCh);
}

// ---------------------------------------------------------------------------------------------------------------
// Filling

void TMainF::FillKindTree(int Kind, bool Lock)
{
    TUniTreeView *tree = KindTree(Kind);
    // The same flag is tested again at the end, which keeps BeginUpdate and EndUpdate paired.
    if (Lock)
        tree->BeginUpdate();
    tree->Root()->Clear();
    KindImages(Kind).Clear();
    // The symbols a first page can show get their thumbnails now; the others when their lines are first painted,
    // so that a library of thousands of symbols opens at the cost of a page.
    constexpr qint32 DrawnAtFill = 24;
    TSymbolList_ *list = KindList(Kind);
    // Of 30 symbols, numbers 0 to 23 are drawn now and 24 to 29 are only marked.
    for (qint32 i = 0; i < list->Count(); ++i)
        AddKindNode(Kind, list->GetSymbol(i), i < DrawnAtFill);
    if (Lock)
        tree->EndUpdate();
}

void TMainF::FillPointTree(bool Lock) { FillKindTree(tkPoints, Lock); }
void TMainF::FillLineTree(bool Lock) { FillKindTree(tkLines, Lock); }
void TMainF::FillAreaTree(bool Lock) { FillKindTree(tkAreas, Lock); }

TNodePoint *TMainF::AddKindNode(int Kind, TSymbolItem_ *Symbol, bool Drawn)
{
    TUniTreeView *tree = KindTree(Kind);
    if (!Drawn) {
        // The image numbers of an emptied list are stale: none is taken over.
        TNodePoint *node = tree->Root()->AddChild(Symbol->Description);
        node->Data = Symbol;
        Symbol->PreviewImage = -1;
        // The mark makes DrawTreeNode draw the thumbnail the first time the line is painted.
        Symbol->PreviewInvalid = 1;
        for (qint32 c = 0; c < Symbol->Count(); ++c) {
            TSymbolCell_ *cell = Symbol->GetCell(c);
            cell->PreviewImage = -1;
            cell->PreviewInvalid = 1;
            // The node's text is the cell's index, but DrawTreeNode does not paint it; the columns
            // come from the cell itself.
            node->AddChild(QString::number(c))->Data = cell;
        }
        return node;
    }
    TNodePoint *node = nullptr;
    // In either order the symbol's thumbnail is stored before those of its cells. With an empty
    // image list and no earlier numbers, a symbol drawn with two cells gets 1, and its cells get 2
    // and 3.
    if (Kind != tkAreas)
        UpdateKindThumb(Kind, Symbol);
    node = tree->Root()->AddChild(Symbol->Description);
    node->Data = Symbol;
    if (Kind == tkAreas)
        UpdateKindThumb(Kind, Symbol);
    for (qint32 c = 0; c < Symbol->Count(); ++c) {
        TSymbolCell_ *cell = Symbol->GetCell(c);
        UpdateKindCellThumb(Kind, cell);
        node->AddChild(QString::number(c))->Data = cell;
    }
    return node;
}

TNodePoint *TMainF::AddPointNode(TSymbolItem_ *Symbol) { return AddKindNode(tkPoints, Symbol); }
TNodePoint *TMainF::AddLineNode(TSymbolItem_ *Symbol) { return AddKindNode(tkLines, Symbol); }
TNodePoint *TMainF::AddAreaNode(TSymbolItem_ *Symbol) { return AddKindNode(tkAreas, Symbol); }

void TMainF::FillTrees()
{
    FillPointTree(true);
    FillLineTree(true);
    FillAreaTree(true);
    ShowProperties(TPropObject());
    // The points go last, so that any selection event raised by GoToNode leaves the first point
    // symbol in the grid. An empty tree has no visible node 0 and is passed over.
    for (TUniTreeView *tree : {tvAreas, tvLines, tvPoints})
        if (TNodePoint *first = tree->Root()->GetVisibleNode(0))
            tree->GoToNode(first);
}

// ---------------------------------------------------------------------------------------------------------------
// Thumbnails

namespace {

// Draws Cell onto a white image of the list's size and stores it as the object's thumbnail.
template<class TObject>
void StoreThumb(TObject &Object, const TSymbolCell_ &Cell, TImageList &Images, qint32 Zoom, qint32 Scale,
                qint32 RelScale)
{
    // The image has exactly the list's size, so it can take the place of an existing one.
    QImage image(Images.Width(), Images.Height(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // A cell of size type 0 is drawn by the zoom option, any other by the scale option.
    const qint32 value = Cell.SizeType == 0 ? Zoom : Scale;
    const int w = image.width(), h = image.height();
    {
        // The block ends the painter before the image is handed to the list; a QImage should not
        // be passed on while it is being painted.
        QPainter canvas(&image);
        if (auto *area = dynamic_cast<const TAreaCell_ *>(&Cell))
            DrawAreaCellPreview(*area, canvas, 0, 0, w, h, value, RelScale);
        else if (auto *line = dynamic_cast<const TLineCell_ *>(&Cell))
            DrawLineCellPreview(*line, canvas, 0, h / 2, w, h / 2, value, RelScale);
        else if (auto *point = dynamic_cast<const TPointCell_ *>(&Cell))
            DrawPointCellPreview(*point, canvas, w / 2, h / 2, value, RelScale, false, 0);
    }
    // PreviewImage counts from 1, so 0 and -1 both mean no image. Number 3 replaces index 2 if the
    // list holds at least three images; otherwise the image is added, and a returned index of 5 is
    // stored as 6.
    if (Object.PreviewImage > 0 && Object.PreviewImage - 1 < Images.Count()) {
        Images.Replace(Object.PreviewImage - 1, image);
    } else {
        Object.PreviewImage = Images.Add(image) + 1;
    }
    Object.PreviewInvalid = 0;
}

} // namespace

void TMainF::UpdateKindThumb(int Kind, TSymbolItem_ *Symbol)
{
    const qint32 zoom = Kind == tkPoints ? FOptions->PointThumbZoom() : Kind == tkLines ? FOptions->LineThumbZoom() : FOptions->AreaThumbZoom();
    const qint32 scale = Kind == tkPoints ? FOptions->PointThumbScale() : Kind == tkLines ? FOptions->LineThumbScale() : FOptions->AreaThumbScale();
    const qint32 rel = Kind == tkPoints ? FOptions->PointThumbRelScale() : Kind == tkLines ? FOptions->LineThumbRelScale() : FOptions->AreaThumbRelScale();
    // The symbol is shown by the cell that fits the thumbnail scale. If there is none, the number
    // becomes 0 and the mark stays as it was, so a marked symbol is looked up again at the next
    // painting.
    const qint32 index = Symbol->FindCellByScale(scale);
    if (index < 0) {
        Symbol->PreviewImage = 0;
        return;
    }
    StoreThumb(*Symbol, *Symbol->GetCell(index), KindImages(Kind), zoom, scale, rel);
}

void TMainF::UpdateKindCellThumb(int Kind, TSymbolCell_ *Cell)
{
    const qint32 zoom = Kind == tkPoints ? FOptions->PointThumbZoom() : Kind == tkLines ? FOptions->LineThumbZoom() : FOptions->AreaThumbZoom();
    const qint32 scale = Kind == tkPoints ? FOptions->PointThumbScale() : Kind == tkLines ? FOptions->LineThumbScale() : FOptions->AreaThumbScale();
    const qint32 rel = Kind == tkPoints ? FOptions->PointThumbRelScale() : Kind == tkLines ? FOptions->LineThumbRelScale() : FOptions->AreaThumbRelScale();
    // A cell is both the object that keeps the number and the one drawn, so no search by scale is
    // needed.
    StoreThumb(*Cell, *Cell, KindImages(Kind), zoom, scale, rel);
}

void TMainF::UpdatePointThumb(TSymbolItem_ *Symbol) { UpdateKindThumb(tkPoints, Symbol); }
void TMainF::UpdateLineThumb(TSymbolItem_ *Symbol) { UpdateKindThumb(tkLines, Symbol); }
void TMainF::UpdateAreaThumb(TSymbolItem_ *Symbol) { UpdateKindThumb(tkAreas, Symbol); }
void TMainF::UpdatePointCellThumb(TSymbolCell_ *Cell) { UpdateKindCellThumb(tkPoints, Cell); }
void TMainF::UpdateLineCellThumb(TSymbolCell_ *Cell) { UpdateKindCellThumb(tkLines, Cell); }
void TMainF::UpdateAreaCellThumb(TSymbolCell_ *Cell) { UpdateKindCellThumb(tkAreas, Cell); }

void TMainF::InvalidateKindThumbs(int Kind)
{
    TSymbolList_ *list = KindList(Kind);
    for (qint32 i = 0; i < list->Count(); ++i) {
        TSymbolItem_ *symbol = list->GetSymbol(i);
        // Only the mark is set. The image number stays, so the later drawing reuses the same place
        // in the image list.
        symbol->PreviewInvalid = 1;
        for (qint32 c = 0; c < symbol->Count(); ++c)
            symbol->GetCell(c)->PreviewInvalid = 1;
    }
    // A page index of pgLib equals the kind. Trees on hidden pages need no repaint, as their
    // marked lines are drawn when they next show.
    if (pgLib->currentIndex() == Kind)
        KindTree(Kind)->viewport()->update();
}

void TMainF::InvalidatePointThumbs() { InvalidateKindThumbs(tkPoints); }
void TMainF::InvalidateLineThumbs() { InvalidateKindThumbs(tkLines); }
void TMainF::InvalidateAreaThumbs() { InvalidateKindThumbs(tkAreas); }

// ---------------------------------------------------------------------------------------------------------------
// Painting (tvPointsDrawNode, tvLinesDrawNode, tvAreasDrawNode)

void TMainF::DrawTreeNode(int Kind, int Line, const QRect &Rect)
{
    TUniTreeView *tree = KindTree(Kind);
    QPainter *canvas = tree->Canvas();
    TNodePoint *node = tree->Root()->GetVisibleNode(Line);
    if (!canvas || !node || !node->Data)
        return;
    const QHeaderView *header = Kind == tkPoints ? hcPoints : Kind == tkLines ? hcLines : hcAreas;
    TImageList &thumbs = KindImages(Kind);
    const int thumbHeight = thumbs.Height();
    int x0 = 0;
    int y0 = Rect.top();
    const int y1 = Rect.bottom();
    // The bottom of a QRect is its last row, hence the 1: top 40 and bottom 79 make 40 rows. The
    // line spans the whole viewport, whatever width Rect has.
    const QRect line(0, y0, tree->viewport()->width(), y1 - y0 + 1);
    canvas->save();
    canvas->fillRect(line, palette().color(QPalette::Base));
    QColor brush, pen;
    if (node == tree->GetFocusedNode()) {
        brush = FSelectColor;
        pen = palette().color(QPalette::Highlight);
    } else if (node->Level == 0) {
        brush = pen = FGroupColor;
    } else {
        brush = pen = palette().color(QPalette::Base);
    }
    canvas->setBrush(brush);
    canvas->setPen(pen);
    // A one-pixel outline reaches one pixel beyond the given width and height, so both are reduced
    // to keep it inside the line.
    canvas->drawRect(line.adjusted(0, 0, -1, -1));
    canvas->setPen(palette().color(QPalette::WindowText));
    QFont font = tree->font();
    const int textHeight = TextHeight(font);
    const int markHeight = imCh.Height();

    if (node->Level == 0) {
        auto *symbol = static_cast<TSymbolItem_ *>(node->Data);
        font.setBold(true);
        canvas->setFont(font);
        // Centres the mark in the line: with y0 at 0, y1 at 39 and a mark 16 high, 0 + 19 - 8 puts
        // it at 11.
        const int y = y0 + (y1 - y0) / 2 - markHeight / 2;
        x0 = 3;
        canvas->drawImage(x0, y, imCh.Image(node->Expanded ? 1 : 0));
        if (symbol->PreviewInvalid == 1)
            UpdateKindThumb(Kind, symbol);
        // The range test also covers a number of 0 or -1 and one that points beyond a shortened
        // image list; the line then shows no thumbnail.
        if (symbol->PreviewImage > 0 && symbol->PreviewImage - 1 < thumbs.Count())
            canvas->drawImage(x0 + 16, y0 + 5, thumbs.Image(symbol->PreviewImage - 1));
        x0 += 16;
        y0 = y0 + textHeight + thumbHeight - markHeight / 2;
        const QString text = QString::number(symbol->Id) + QStringLiteral(" - ") + symbol->Description;
        canvas->drawText(QRect(x0, y0, line.right() - x0, y1 - y0 + 1),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    } else {
        auto *cell = static_cast<TSymbolCell_ *>(node->Data);
        canvas->setFont(font);
        // Viewport positions include the header's scrolling, so the columns stay under their
        // titles.
        const auto left = [header](int Section) { return header->sectionViewportPosition(Section); };
        const auto right = [header](int Section) {
            return header->sectionViewportPosition(Section) + header->sectionSize(Section);
        };
        if (cell->PreviewInvalid == 1)
            UpdateKindCellThumb(Kind, cell);
        if (cell->PreviewImage > 0 && cell->PreviewImage - 1 < thumbs.Count())
            canvas->drawImage(left(1) + 2, y0 + 2, thumbs.Image(cell->PreviewImage - 1));
        const int y = y0 + thumbHeight + textHeight - markHeight / 2;
        // The mark is centred in its section: 20 wide with a mark of 16 leaves 2 pixels on the
        // left.
        if (cell->Default)
            canvas->drawImage(left(1) + header->sectionSize(1) / 2 - imCh.Width() / 2, y, imCh.Image(2));
        if (cell->Draft)
            canvas->drawImage(left(2) + header->sectionSize(2) / 2 - imCh.Width() / 2, y, imCh.Image(3));
        // From here y0 is the top of the text row below the thumbnail, and h is what remains down
        // to y1.
        y0 += thumbHeight;
        const int h = y1 - y0 + 1;
        const auto draw = [&](int Section, int RightGap, Qt::Alignment Align, const QString &Text) {
            // The box starts 2 pixels inside the section and ends RightGap before its edge: a
            // section 100 wide with a gap of 4 leaves 94 for the text. A section narrower than the
            // gaps is elided to width 0.
            const QRect box(left(Section) + 2, y0, right(Section) - RightGap - left(Section) - 2, h);
            const QString shown = QFontMetrics(font).elidedText(Text, Qt::ElideRight, qMax(0, box.width()));
            canvas->drawText(box, Align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        };
        // Size types 0 to 2 complete the key, so 1 gives caSLPoEditKind1; any other value has no
        // key and gets the text for an unknown choice.
        draw(3, 3, Qt::AlignLeft,
             cell->SizeType >= 0 && cell->SizeType <= 2
                 ? Text(QStringLiteral("caSLPoEditKind") + QString::number(cell->SizeType))
                 : UnknownChoiceText(FLanguage.get(), cell->SizeType));
        const QString none = Text(QStringLiteral("caSLPoEditNone"));
        draw(4, 4, Qt::AlignRight, CellScaleText(cell->MinScale, none));
        draw(5, 4, Qt::AlignRight, CellScaleText(cell->MaxScale, none));
        if (Kind != tkPoints) {
            // Stays 0 for a cell that is neither a line nor an area cell.
            qint32 layers = 0;
            if (auto *l = dynamic_cast<TLineCell_ *>(cell))
                layers = l->Layers->Count();
            else if (auto *a = dynamic_cast<TAreaCell_ *>(cell))
                layers = a->Layers->Count();
            draw(6, 4, Qt::AlignRight, QString::number(layers));
        }
    }
    canvas->restore();
}

// ---------------------------------------------------------------------------------------------------------------
// Selection, double click and tabs

void TMainF::tvPointsMouseDown(bool Double)
{
    TNodePoint *node = tvPoints->GetFocusedNode();
    // Only a cell line opens an editor; a double click on a symbol line does nothing here. Going
    // through the action keeps its enabled state in force.
    if (Double && node && node->Level == 1 && acCellEdit->isEnabled())
        acCellEdit->trigger();
}

void TMainF::tsSymbolsChange(int NewTab)
{
    // Setting the old tab back below raises this change again; the flag swallows that inner call.
    if (FRevertingTab)
        return;
    // While updates are locked only the index is recorded; page, grid and actions are left to the
    // code that holds the lock.
    if (FLockUpdate || NewTab < 0) {
        FTabIndex = NewTab;
        return;
    }
    if (!EndPropEdit()) {
        // The change is refused: the old tab stays and the refused row is opened again.
        FRevertingTab = true;
        // FTabIndex still holds the tab being left, because it is changed only after the edit has
        // ended well.
        tsSymbols->setCurrentIndex(FTabIndex);
        FRevertingTab = false;
        ReselectRefusedRow();
        return;
    }
    // Runs before FTabIndex takes the new value, as the edit tab being left is found by its old
    // index.
    if (FTabIndex >= 3) {
        const int left = FEditItems->IndexOfTab(FTabIndex);
        if (left >= 0)
            RememberLayer(FEditItems->GetItem(left));
    }
    FTabIndex = NewTab;
    ShowListPage(NewTab);
    UpdateActions(NewTab);
}

void TMainF::ShowListPage(int TabIndex)
{
    if (TabIndex >= 3) {
        LinkEditMenu(pmEditCell);
        // The search goes by the stored TabIndex, so RenumberEditTabs must have run after a tab
        // was closed.
        const int index = FEditItems->IndexOfTab(TabIndex);
        if (index >= 0)
            ActivateEditTab(FEditItems->GetItem(index));
        return;
    }
    if (TabIndex < 0)
        return;
    pgLib->setCurrentIndex(TabIndex);
    LinkEditMenu(pmEditItems);
    // An empty tree has no focused node, so the grid is cleared.
    ShowProperties(NodeObject(KindTree(TabIndex)->GetFocusedNode()));
    // The index is within the table, as the tests above let only 0 to 2 through.
    static const char *const keys[] = {"txPoints", "txLines", "txAreas"};
    paHeader->setText(QStringLiteral("  ") + FLanguage->getFormText(QLatin1String(keys[TabIndex]), 4));
}

void TMainF::tsSymbolsGetImageIndex(int TabIndex, int &ImageIndex)
{
    if (TabIndex >= 0 && TabIndex <= 2) {
        ImageIndex = TabIndex;
        return;
    }
    // ImageIndex is left as the caller set it when the tab carries no TEditTab_.
    const auto *tab = static_cast<TEditTab_ *>(tsSymbols->tabData(TabIndex).value<void *>());
    if (tab)
        ImageIndex = tab->ImageIndex;
}
