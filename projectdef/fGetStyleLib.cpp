/*
 * Shows the open style libraries with their names and descriptions and returns the index of the
 * one chosen. Each row carries its library index in Qt::UserRole, and SelectedIndex is the one
 * place that reads it back; the button states, the preview, the OK test and the final result all
 * build on that. The selection drives the dialog: without a selected row, preview and OK are
 * disabled.
 */
#include "projectdef/fGetStyleLib.h"

#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"
#include "projectdef/fZnackyDBF.h"
#include "transfers/fPreviewStyleTrf.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

TGetStyleLibF::TGetStyleLibF(QWidget *Owner, IZnackyDBFApplication *Application)
    : QDialog(Owner), FApplication(Application)
{
    setObjectName(QStringLiteral("TGetStyleLibF"));
    if (FApplication)
        FLanguageManager = FApplication->LanguageManager();
    const auto text = [this](const char *Key) { return ZnackyText(FLanguageManager.get(), QLatin1String(Key)); };

    // One action serves both the toolbar and the context menu, so enabling it in lvLibsChange
    // changes both. It starts disabled because no row is selected yet.
    acPreview = new QAction(this);
    acPreview->setObjectName(QStringLiteral("acPreview"));
    acPreview->setEnabled(false);
    TBToolbar1 = new QToolBar(this);
    TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    TBToolbar1->addAction(acPreview);
    TBPopupMenu1 = new QMenu(this);
    TBPopupMenu1->setObjectName(QStringLiteral("TBPopupMenu1"));
    TBPopupMenu1->addAction(acPreview);
    lvLibs = new QTreeWidget(this);
    lvLibs->setObjectName(QStringLiteral("lvLibs"));
    lvLibs->setColumnCount(2);
    lvLibs->setRootIsDecorated(false);
    lvLibs->setSelectionMode(QAbstractItemView::SingleSelection);
    lvLibs->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvLibs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvLibs->setContextMenuPolicy(Qt::CustomContextMenu);
    QHBoxLayout *buttons = CreateButtonRow(this, btOK, btCancel, &btHelp);
    btOK->setEnabled(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TBToolbar1);
    layout->addWidget(lvLibs, 1);
    layout->addLayout(buttons);
    resize(420, 300);

    setWindowTitle(text("caGetStyleLibCaption"));
    btOK->setText(text("btOK"));
    btCancel->setText(text("btCancel"));
    btHelp->setText(text("btHelp"));
    acPreview->setText(text("miGetStyleLibPreview"));
    acPreview->setToolTip(text("shGetStyleLibPreview"));
    acPreview->setStatusTip(text("lhGetStyleLibPreview"));
    lvLibs->setHeaderLabels({text("txName"), text("txDescription")});

    // Without an application or style libraries the list stays empty, SelectedIndex stays at -1,
    // and OK cannot succeed.
    if (TStyleLibsList *libs = FApplication ? FApplication->StyleLibs() : nullptr)
        for (int i = 0; i < libs->Count(); ++i) {
            const TStyleLibsItem *entry = libs->GetItem(i);
            auto *row = new QTreeWidgetItem(lvLibs);
            row->setText(0, entry->Name);
            row->setText(1, entry->Description);
            // The index is stored with the row, so SelectedIndex does not depend on where the row
            // stands in the list.
            row->setData(0, Qt::UserRole, i);
        }

    connect(lvLibs, &QTreeWidget::itemSelectionChanged, this, &TGetStyleLibF::lvLibsChange);
    connect(lvLibs, &QTreeWidget::itemDoubleClicked, this, &TGetStyleLibF::btOKClick);
    // The position arrives in the coordinates of the viewport, so it is the viewport that maps it
    // to the screen for the menu.
    connect(lvLibs, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &At) { TBPopupMenu1->popup(lvLibs->viewport()->mapToGlobal(At)); });
    connect(acPreview, &QAction::triggered, this, &TGetStyleLibF::acPreviewExecute);
    connect(btOK, &QPushButton::clicked, this, &TGetStyleLibF::btOKClick);
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(1098); });
}

int TGetStyleLibF::SelectedIndex() const
{
    const QList<QTreeWidgetItem *> rows = lvLibs->selectedItems();
    // Single selection leaves at most one row in the list, so the first is the choice.
    return rows.isEmpty() ? -1 : rows.first()->data(0, Qt::UserRole).toInt();
}

void TGetStyleLibF::lvLibsChange()
{
    const bool selected = SelectedIndex() >= 0;
    acPreview->setEnabled(selected);
    btOK->setEnabled(selected);
}

void TGetStyleLibF::acPreviewExecute()
{
    const int index = SelectedIndex();
    TStyleLibsList *libs = FApplication ? FApplication->StyleLibs() : nullptr;
    // The index dates from when the rows were filled, so it is compared with the present number of
    // libraries before use.
    if (index < 0 || !libs || index >= libs->Count())
        return;
    // A library that yields no draw opens no preview; otherwise this function's share of the draw
    // is moved to the preview.
    if (TSymbolTransferDrawPtr draw = GetStyleLibSharedDraw(libs->GetItem(index)))
        PreviewStyleTransfer(this, std::move(draw), FLanguageManager.get());
}

void TGetStyleLibF::btOKClick()
{
    // A double click comes here without passing the button and its enabled state, so the selection
    // is tested again.
    if (SelectedIndex() < 0) {
        MessageDlg(ZnackyText(FLanguageManager.get(), QStringLiteral("msGetStyleLibNotResult")),
                   TMsgDlgType::mtError, mbOK);
        return;
    }
    SetModalResult(this, mrOk);
}

int SelectStyleLibByDialog(QWidget *Owner, IZnackyDBFApplication *Application)
{
    auto form = std::make_unique<TGetStyleLibF>(Owner, Application);
    if (ShowModal(form.get()) != mrOk)
        return -1;
    // The rows are read while form still exists; the result is an index, so it fits only as long
    // as the list of libraries keeps its order.
    return form->SelectedIndex();
}
