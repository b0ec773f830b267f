/*
 * Lets the user give the rasters of a string list a coordinate system, kept as a CSID in the
 * object slot of each list entry. The constructor fills in DefaultCSID where the CSID is 0 and
 * lists the other rasters as rows. SelectCS then asks the kernel for a coordinate system and
 * writes it straight into the caller's list for the selected rows, so there is no separate step
 * for taking the changes over.
 */
#include "datatree/fSelrasCSID.h"

#include "foundation/uStringList.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The object slot holds a plain number, not an address: CSID 7 is stored as a pointer of value 7,
// and an empty slot reads as 0. It must not be dereferenced or freed as an object.
qint32 RasterListCSID(const TStringList &List, int Index)
{
    return qint32(reinterpret_cast<intptr_t>(List.Objects(Index)));
}

void SetRasterListCSID(TStringList &List, int Index, qint32 CSID)
{
    // Widened to pointer size first, so that the number comes back unchanged from RasterListCSID.
    List.PutObject(Index, reinterpret_cast<void *>(intptr_t(CSID)));
}

TSelrasCSIDF::TSelrasCSIDF(TStringList *RasterList, IMRLanguageManager *LanguageManager, qint32 DefaultCSID,
                           IMirelKernel *Kernel, IMRCSManager *CSManager)
    : TFormEx(nullptr), FRasterList(RasterList), FKernel(Kernel), FCSManager(CSManager)
{
    // Always a window of its own.
    setObjectName(QStringLiteral("SelrasCSIDF"));
    setWindowTitle(QStringLiteral("SelrasCSIDF"));
    laRasList = new QLabel(QStringLiteral("laRasList"), this);
    laRasList->setObjectName(QStringLiteral("laRasList"));
    lvRas = new QTreeWidget(this);
    lvRas->setObjectName(QStringLiteral("lvRas"));
    lvRas->setRootIsDecorated(false);
    lvRas->setColumnCount(2);
    lvRas->setColumnWidth(0, 250);
    lvRas->setColumnWidth(1, 100);
    lvRas->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvRas->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvRas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list builds its context menu from its own actions, so adding tbSelCS to it is all the
    // menu needs.
    lvRas->setContextMenuPolicy(Qt::ActionsContextMenu);
    tbSelCS = new QAction(QStringLiteral("tbSelCS"), lvRas);
    tbSelCS->setObjectName(QStringLiteral("tbSelCS"));
    tbSelCS->setEnabled(false);
    lvRas->addAction(tbSelCS);
    btClose = new QPushButton(QStringLiteral("btClose"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(laRasList);
    layout->addWidget(lvRas);
    layout->addLayout(buttons);
    setFixedSize(400, 300);

    const QString defaultName = CSManager ? CSManager->csName(DefaultCSID) : QString();
    for (int i = 0; RasterList && i < RasterList->Count(); ++i) {
        if (RasterListCSID(*RasterList, i) != 0) {
            auto *row = new QTreeWidgetItem(lvRas, {RasterList->Strings(i), defaultName});
            // Keeps the raster's index in the list. The row's position cannot serve, as sorting
            // moves rows and entries with CSID 0 have none.
            row->setData(0, Qt::UserRole, i);
        } else {
            // An entry without a CSID takes the default at once and gets no row. The caller's list
            // is thus changed even if the user closes the dialog without doing anything.
            SetRasterListCSID(*RasterList, i, DefaultCSID);
        }
    }
    lvRas->sortItems(0, Qt::AscendingOrder);
    lvRas->setSortingEnabled(true);

    QStringList headers{QStringLiteral("Raster"), QStringLiteral("CS")};
    if (LanguageManager) {
        const auto text = [LanguageManager](const char *Key) { return LanguageManager->getText(QString::fromLatin1(Key)); };
        setWindowTitle(text("caSelRasCaption"));
        laRasList->setText(text("caSelRasRasList"));
        btClose->setText(text("btClose"));
        tbSelCS->setText(text("caSelRasSetCS"));
        headers = {text("caSelRasRasName"), text("txCoordSys")};
    }
    lvRas->setHeaderLabels(headers);

    // The command follows the selection, since SelectCS has nothing to work on without a selected
    // row.
    connect(lvRas, &QTreeWidget::itemSelectionChanged, this,
            [this] { tbSelCS->setEnabled(!lvRas->selectedItems().isEmpty()); });
    connect(tbSelCS, &QAction::triggered, this, [this] { SelectCS(); });
    connect(lvRas, &QTreeWidget::itemDoubleClicked, this, [this] { SelectCS(); });
    // mrCancel serves as a plain close here: it undoes nothing, because SelectCS has already
    // written to the list.
    connect(btClose, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

void TSelrasCSIDF::SelectCS()
{
    const QList<QTreeWidgetItem *> rows = lvRas->selectedItems();
    if (rows.isEmpty() || !FKernel || !FRasterList)
        return;
    // The current row can be unselected, for example after a Ctrl+click; the first selected row
    // then supplies the CSID the dialog starts from.
    QTreeWidgetItem *current = lvRas->currentItem() && rows.contains(lvRas->currentItem()) ? lvRas->currentItem()
                                                                                            : rows.first();
    qint32 chosen = 0;
    // A failed call or a chosen value of 0 or less leaves the list and the rows as they were.
    if (FAILED(FKernel->coordSysDialog(WidgetHandle(this), RasterListCSID(*FRasterList, current->data(0, Qt::UserRole).toInt()),
                                       chosen))
        || chosen <= 0)
        return;
    const QString name = FCSManager ? FCSManager->csName(chosen) : QString();
    // One choice goes to all selected rows: with three selected, all three entries get the same
    // CSID. The rows were collected beforehand, so the loop is not disturbed if a new text makes
    // the sorted list move a row.
    for (QTreeWidgetItem *row : rows) {
        SetRasterListCSID(*FRasterList, row->data(0, Qt::UserRole).toInt(), chosen);
        row->setText(1, name);
    }
}

void ShowSelRasCSIDForm(TStringList *RasterList, IMRLanguageManager *LanguageManager, qint32 DefaultCSID,
                        IMirelKernel *Kernel, IMRCSManager *CSManager)
{
    // The form works on the caller's list directly, so the modal result is not needed.
    TSelrasCSIDF form(RasterList, LanguageManager, DefaultCSID, Kernel, CSManager);
    ShowModal(&form);
}
