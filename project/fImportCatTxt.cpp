/*
 * Reads a text file of categories, lists the colours, point symbols and line styles found in it,
 * and copies the mapped categories to a target once the user confirms. ParseFile fills a working
 * set of categories and derives three record lists from it; editing, saving and loading then work
 * on those records alone. On OK the records are applied to the working set, which is then copied
 * to the target, so the target is not touched before that. FillLists sorts the records and
 * rebuilds the rows together, and editing depends on row and record numbers being equal.
 */
#include "project/fImportCatTxt.h"

#include "foundation/uConvertTools.h"
#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr qint32 ImportCatTxtHelpContext = 5929;
// Caption and pattern alternate, split by "|": XML files first, then all files.
const QString FileFilter = QStringLiteral("*.xml|*.xml|*.*|*.*");

// FillLists stores the colour under this role in column 1, and the delegate reads it there.
constexpr int SwatchRole = Qt::UserRole;
constexpr int SwatchRowHeight = 20;

// The colour column: a rectangle filled with the row's colour over the cell's width, 3 pixels inside the row's
// upper edge and 5 inside its lower edge, outlined so that a white one shows too.
class TImportSwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        // The base class draws the background and selection first, and the swatch goes on top.
        QStyledItemDelegate::paint(Painter, Option, Index);
        const QVariant colour = Index.data(SwatchRole);
        // A cell without a stored colour keeps its ordinary look.
        if (!colour.canConvert<QColor>())
            return;
        // A cell of 100 by 20 gives a swatch of 91 by 12.
        const QRect swatch = Option.rect.adjusted(4, 3, -5, -5);
        // In a column dragged to 9 pixels or less nothing is left to fill.
        if (swatch.width() <= 0 || swatch.height() <= 0)
            return;
        // The view uses the same painter for its other cells, so the pen and brush have to be put
        // back.
        Painter->save();
        Painter->fillRect(swatch, colour.value<QColor>());
        Painter->setPen(Option.palette.color(QPalette::Dark));
        Painter->setBrush(Qt::NoBrush);
        // A one pixel outline reaches one pixel past the rectangle's width and height, so the
        // rectangle is made smaller by one to keep it on the swatch.
        Painter->drawRect(swatch.adjusted(0, 0, -1, -1));
        Painter->restore();
    }
    // The colour list has uniform row heights, so the view takes one row's height for the others.
    // The minimum leaves the swatch room even with a small font.
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        return {size.width(), std::max(size.height(), SwatchRowHeight)};
    }
};

// Follows the default locale, so 1234 can appear with a group separator, as in "1,234".
QString SymbolNumber(qint32 Symbol)
{
    return QLocale().toString(Symbol);
}

} // namespace

TImportCatTxtF::TImportCatTxtF(QWidget *Owner) : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("ImportCatTxtF"));
    // The form keeps its stored captions.
    setWindowTitle(QStringLiteral("Import ze souboru"));
    SetHelpContext(this, ImportCatTxtHelpContext);

    acEdit = new QAction(QStringLiteral("&Upravit..."), this);
    acEdit->setObjectName(QStringLiteral("acEdit"));
    acSave = new QAction(QStringLiteral("Uložit do XML..."), this);
    acSave->setObjectName(QStringLiteral("acSave"));
    acLoad = new QAction(QStringLiteral("Načíst s XML..."), this);
    acLoad->setObjectName(QStringLiteral("acLoad"));
    connect(acEdit, &QAction::triggered, this, [this] { acEditExecute(); });
    connect(acSave, &QAction::triggered, this, [this] { acSaveExecute(); });
    connect(acLoad, &QAction::triggered, this, [this] { acLoadExecute(); });

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->setTabPosition(QTabWidget::South);
    lbColors = MakeList(QStringLiteral("lbColors"), {QStringLiteral("Číslo"), QStringLiteral("Barva"),
                                                     QStringLiteral("#RGB")},
                        {50, 100, 100});
    // A Qt view does not take ownership of its delegate, so the list is made its parent and
    // deletes it.
    lbColors->setItemDelegateForColumn(1, new TImportSwatchDelegate(lbColors));
    lbColors->setUniformRowHeights(true);
    lbPoints = MakeList(QStringLiteral("lbPoints"),
                        {QStringLiteral("Jméno"), QStringLiteral("Číslo"), QStringLiteral("Značka"),
                         QStringLiteral("Knihovna")},
                        {75, 60, 100, 330});
    lbLines = MakeList(QStringLiteral("lbLines"),
                       {QStringLiteral("Styl"), QStringLiteral("Šířka"), QStringLiteral("Číslo"),
                        QStringLiteral("Značka"), QStringLiteral("Knihovna")},
                       {50, 50, 50, 100, 320});
    // The order here sets the tab numbers; acEditExecute takes page 0 to be the colours.
    const QList<std::pair<QTreeWidget *, QString>> pages = {
        {lbColors, QStringLiteral("Barvy")}, {lbPoints, QStringLiteral("Body")}, {lbLines, QStringLiteral("Linie")}};
    for (const auto &[list, caption] : pages) {
        auto *page = new QWidget(pcMain);
        auto *toolbar = new QToolBar(page);
        // The three pages share the same action objects, so a handler has to look at the current
        // tab when the page matters.
        toolbar->addAction(acSave);
        toolbar->addAction(acLoad);
        toolbar->addAction(acEdit);
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(toolbar);
        // The list was created as a child of the form; the layout moves it under its page.
        layout->addWidget(list, 1);
        pcMain->addTab(page, caption);
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { acEditExecute(); });
    }

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Storno"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(pcMain, 1);
    main->addLayout(buttons);
    resize(720, 480);
}

// Builds one flat list. Widths holds the column widths in pixels from the left, and the header
// takes no clicks or dragging.
QTreeWidget *TImportCatTxtF::MakeList(const QString &Name, const QStringList &Header, const QList<int> &Widths)
{
    auto *list = new QTreeWidget(this);
    list->setObjectName(Name);
    list->setRootIsDecorated(false);
    list->setColumnCount(int(Header.size()));
    list->setHeaderLabels(Header);
    list->header()->setSectionsClickable(false);
    list->header()->setSectionsMovable(false);
    for (int i = 0; i < Widths.size(); ++i)
        list->setColumnWidth(i, Widths.at(i));
    return list;
}

// Categories must point to a set before this is called, as the parsed lines are written straight
// into it.
bool TImportCatTxtF::ParseFile(const QString &FileName)
{
    QStringList lines;
    QString error;
    if (!ReadCategoriesTextFile(FileName, lines, error)) {
        // The form is not on screen yet at this point, so the message belongs to its parent.
        MessageBox(parentWidget(), error, QString(), MB_ICONERROR);
        return false;
    }
    ParseCategoriesText(lines, *Categories);
    // The records are drawn from the parsed categories, so parsing has to come first.
    // ApplyToCategories later carries edited records the other way.
    ColorRecs.FillFromCategories(*Categories);
    PointRecs.FillFromCategories(*Categories);
    LineRecs.FillFromCategories(*Categories);
    FillLists();
    return true;
}

void TImportCatTxtF::FillLists()
{
    // Sorting comes before the rows are built, so that row i shows record i.
    ColorRecs.Sort();
    PointRecs.Sort();
    LineRecs.Sort();
    // Row numbers are kept because clear deletes the items. -1 stands for no current row.
    const auto keep = [](QTreeWidget *List) { return List->currentIndex().isValid() ? List->currentIndex().row() : -1; };
    const int colorRow = keep(lbColors), pointRow = keep(lbPoints), lineRow = keep(lbLines);
    lbColors->clear();
    for (int i = 0; i < ColorRecs.Count(); ++i) {
        const TColorRec_ *rec = ColorRecs.GetItem(i);
        // The middle text is empty because the delegate paints that cell.
        auto *item = new QTreeWidgetItem(lbColors, {rec->ID, QString(), ColorToHTML(rec->Color)});
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // Red is in the lowest byte and blue in the third, so 0x0000FF shows as red and 0xFF0000
        // as blue.
        item->setData(1, SwatchRole,
                      QColor(int(rec->Color & 0xFF), int((rec->Color >> 8) & 0xFF), int((rec->Color >> 16) & 0xFF)));
    }
    lbPoints->clear();
    for (int i = 0; i < PointRecs.Count(); ++i) {
        const TPointRec_ *rec = PointRecs.GetItem(i);
        auto *item =
            new QTreeWidgetItem(lbPoints, {rec->ID, SymbolNumber(rec->Symbol), QString(), rec->SymbolLibrary});
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    lbLines->clear();
    for (int i = 0; i < LineRecs.Count(); ++i) {
        const TLineRec_ *rec = LineRecs.GetItem(i);
        new QTreeWidgetItem(lbLines,
                            {rec->Style, rec->Width, SymbolNumber(rec->Symbol), QString(), rec->SymbolLibrary});
    }
    const auto restore = [](QTreeWidget *List, int Row) {
        // Skips -1 and a row that no longer exists, as when a loaded mapping has fewer records.
        if (Row >= 0 && Row < List->topLevelItemCount())
            List->setCurrentItem(List->topLevelItem(Row));
    };
    restore(lbColors, colorRow);
    restore(lbPoints, pointRow);
    restore(lbLines, lineRow);
}

void TImportCatTxtF::acEditExecute()
{
    if (pcMain->currentIndex() != 0)
        return; // point and line symbols are chosen in the symbol picker
    QTreeWidgetItem *item = lbColors->currentItem();
    // An item can be current without being selected; editing needs both.
    if (!item || !item->isSelected())
        return;
    // The rows are shown in the list's order.
    const int index = lbColors->indexOfTopLevelItem(item);
    if (index < 0 || index >= ColorRecs.Count())
        return;
    TColorDialogCall call;
    call.Color = ColorRecs.GetItem(index)->Color;
    if (!ExecuteColorDialog(call))
        return;
    ColorRecs.GetItem(index)->Color = call.Color;
    // The rebuild deletes the row that item points to, so item must not be used after this call.
    FillLists();
}

void TImportCatTxtF::acSaveExecute()
{
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Save;
    call.Filter = FileFilter;
    call.OverwritePrompt = true;
    if (!ExecuteFileDialog(call))
        return;
    QString error;
    // Writes the records as they stand, with the user's edits. A failure is reported and the
    // dialog stays open.
    if (!SaveImportMappings(call.FileName, ColorRecs, LineRecs, PointRecs, error))
        MessageBox(this, error, QString(), MB_ICONERROR);
}

void TImportCatTxtF::acLoadExecute()
{
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Open;
    call.Filter = FileFilter;
    call.FileMustExist = true;
    if (!ExecuteFileDialog(call))
        return;
    QString error;
    if (!LoadImportMappings(call.FileName, ColorRecs, LineRecs, PointRecs, error)) {
        MessageBox(this, error, QString(), MB_ICONERROR);
        return;
    }
    // Loaded records may come in another order and number, so the lists are sorted and built anew.
    FillLists();
}

bool ImportCategoriesFromText(QWidget *Owner, const QString &FileName, TCategories_ *Target,
                              IMRLanguageManager *, IProjectHost *Application)
{
    // isFile is also false for a folder, so a folder is turned away before the form is created.
    if (!Target || !QFileInfo(FileName).isFile())
        return false;
    TImportCatTxtF form(Owner);
    TCategories_ working(Application);
    // The set belongs to this function and the form merely points to it. It is assigned before
    // ParseFile, which writes through the pointer.
    form.Categories = &working;
    // ParseFile has already shown the reason for a failure.
    if (!form.ParseFile(FileName))
        return false;
    if (ShowModal(&form) != mrOk)
        return false;
    // Qt keeps override cursors on a stack, so this needs the matching restoreOverrideCursor
    // below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The records go into the working set before CopyFrom, so the target receives categories that
    // are already mapped.
    form.ColorRecs.ApplyToCategories(working);
    form.PointRecs.ApplyToCategories(working);
    form.LineRecs.ApplyToCategories(working);
    Target->CopyFrom(working);
    QApplication::restoreOverrideCursor();
    return true;
}
