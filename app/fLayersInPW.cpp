/*
 * Lets the user tick which legend layers appear in the preview window. LoadLayers makes one row
 * per legend item and keeps the item's address in the row; after OK, ApplyLayers uses that address
 * to find the layer again and passes on its tick. Until then the legend is unchanged, so Cancel
 * needs no undo.
 */
#include "app/fLayersInPW.h"

#include "app/uApplicationObjects.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "legend/uMapLegend.h"
#include "platform/uModalRunner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Takes texts from the global AppObject, or shows the key itself while that is null.
QString Lang(const char *Key)
{
    const QString key = QString::fromLatin1(Key);
    return AppObject ? AppObject->GetLangText(key, key) : key;
}
} // namespace

TLayersInPWF::TLayersInPWF(QWidget *Owner)
    : QDialog(Owner)
{
    setObjectName(QStringLiteral("LayersInPWF"));
    setWindowTitle(Lang("caLayersPWCaption"));
    auto *layout = new QVBoxLayout(this);
    laLayers = new QLabel(Lang("caLayersPWLayers"), this);
    laLayers->setObjectName(QStringLiteral("laLayers"));
    cbLayers = new QListWidget(this);
    cbLayers->setObjectName(QStringLiteral("cbLayers"));
    cbLayers->setStyleSheet(QStringLiteral("QListView::item { height: 16px; }"));
    laLayers->setBuddy(cbLayers);
    layout->addWidget(laLayers);
    layout->addWidget(cbLayers, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOK = new QPushButton(Lang("btOK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(Lang("btCancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    resize(300, 320);
    setFixedSize(size());
}

// Can be called again, as old rows are dropped first; a null legend leaves the list empty.
void TLayersInPWF::LoadLayers(TMapLegend_ *Legend)
{
    cbLayers->clear();
    if (!Legend)
        return;
    for (int i = 0; i < Legend->Count(); ++i) {
        TMapLegendItem_ *layer = Legend->GetItemByIndex(i);
        auto *row = new QListWidgetItem(layer->Caption, cbLayers);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(layer->ShowInPreview() ? Qt::Checked : Qt::Unchecked);
        // The address identifies the layer independently of its row number or caption, so equal
        // captions cause no mix-up. The row does not own the layer.
        row->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(layer)));
    }
}

// The stored address is only compared with the legend's current items, and the setter is called
// through the legend's own pointer. A row whose layer is gone is therefore skipped.
void TLayersInPWF::ApplyLayers(TMapLegend_ *Legend)
{
    if (!Legend)
        return;
    for (int i = 0; i < cbLayers->count(); ++i) {
        const auto *layer = reinterpret_cast<TMapLegendItem_ *>(cbLayers->item(i)->data(Qt::UserRole).value<quintptr>());
        // Only layers the legend still holds.
        for (int j = 0; j < Legend->Count(); ++j)
            if (Legend->GetItemByIndex(j) == layer)
                Legend->GetItemByIndex(j)->SetShowInPreviewWindow(cbLayers->item(i)->checkState() == Qt::Checked);
    }
}

// Returns true on OK even if no tick was changed; any other result returns before ApplyLayers.
bool EditPreviewLayersByDialog(QWidget *Owner, TMapLegend_ *Legend)
{
    auto form = std::make_unique<TLayersInPWF>(Owner);
    form->LoadLayers(Legend);
    if (ShowModal(form.get()) != mrOk)
        return false;
    form->ApplyLayers(Legend);
    return true;
}
