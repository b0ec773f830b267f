#include "transfers/fDefColSym.h"

#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
template<class W> W *MakeControl(QWidget *Parent, const char *Name)
{
    auto *w = new W(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}
} // namespace

TDefColSymF::TDefColSymF(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("DefColSymF"));
    auto *layout = new QVBoxLayout(this);
    pcDefColSym = MakeControl<QTabWidget>(this, "pcDefColSym");
    tsColors = MakeControl<QWidget>(pcDefColSym, "tsColors");
    lvColors = MakeControl<QListWidget>(tsColors, "lvColors");
    lvColors->setViewMode(QListView::IconMode);
    lvColors->setIconSize(QSize(20, 20));
    (new QVBoxLayout(tsColors))->addWidget(lvColors);
    tsSymbols = MakeControl<QWidget>(pcDefColSym, "tsSymbols");
    lvSymbols = MakeControl<QListWidget>(tsSymbols, "lvSymbols");
    lvSymbols->setIconSize(QSize(80, 24));
    (new QVBoxLayout(tsSymbols))->addWidget(lvSymbols);
    pcDefColSym->addTab(tsColors, QString());
    pcDefColSym->addTab(tsSymbols, QString());
    layout->addWidget(pcDefColSym);
    auto *buttons = new QHBoxLayout;
    btOK = MakeControl<QPushButton>(this, "btOK");
    btCancel = MakeControl<QPushButton>(this, "btCancel");
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

void TDefColSymF::Init(IColSymApplication *AApplication)
{
    Application = AApplication;
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    if (lm) {
        setWindowTitle(lm->getText(QStringLiteral("caDCSFCaption")));
        btOK->setText(lm->getText(QStringLiteral("btOK")));
        btCancel->setText(lm->getText(QStringLiteral("btCancel")));
        pcDefColSym->setTabText(0, lm->getText(QStringLiteral("caDCSFColor")));
        pcDefColSym->setTabText(1, lm->getText(QStringLiteral("caDCSFSymbol")));
    }
    lvColors->clear();
    lvSymbols->clear();
}

void TDefColSymF::FillColors(qint32 ColorTransferIndex, qint32 Color)
{
    lvColors->clear();
    if (!Application || ColorTransferIndex < 0 || ColorTransferIndex >= Application->ColorTransferCount())
        return;
    QList<TColor> colors = Application->ColorTransferColors(ColorTransferIndex);
    if (colors.isEmpty())
        colors = StandardColors();
    for (TColor c : colors) {
        QPixmap pixmap(20, 20);
        pixmap.fill(ColorToQColor(c));
        auto *item = new QListWidgetItem(QIcon(pixmap), QString(), lvColors);
        item->setData(Qt::UserRole, quint32(c));
        item->setToolTip(GetColorName(c, Application->LanguageManager().get()));
        if (qint32(c) == Color)
            lvColors->setCurrentItem(item);
    }
}

void TDefColSymF::ShowPage(QWidget *Page, bool ReadOnly)
{
    pcDefColSym->setTabVisible(0, Page == tsColors);
    pcDefColSym->setTabVisible(1, Page == tsSymbols);
    pcDefColSym->setCurrentWidget(Page);
    btOK->setVisible(!ReadOnly);
}

bool TDefColSymF::SelectColor(qint32 ColorTransferIndex, qint32 Color, qint32 &Chosen)
{
    FillColors(ColorTransferIndex, Color);
    ShowPage(tsColors, false);
    if (ShowModal(this) != mrOk || !lvColors->currentItem())
        return false;
    Chosen = qint32(lvColors->currentItem()->data(Qt::UserRole).toUInt());
    return true;
}

bool TDefColSymF::SelectSymbol(qint32 SymbolTransferIndex, qint32 Symbol, qint32 &Chosen, qint32 Geometry)
{
    lvSymbols->clear();
    if (Application && SymbolTransferIndex >= 0 && SymbolTransferIndex < Application->SymbolTransferCount()) {
        QList<qint32> values;
        QList<QImage> images;
        Application->SymbolTransferSymbols(SymbolTransferIndex, Geometry, values, images);
        for (int i = 0; i < values.size(); ++i) {
            auto *item = new QListWidgetItem(QString::number(values.at(i)), lvSymbols);
            if (i < images.size())
                item->setIcon(QIcon(QPixmap::fromImage(images.at(i))));
            item->setData(Qt::UserRole, values.at(i));
            if (values.at(i) == Symbol)
                lvSymbols->setCurrentItem(item);
        }
    }
    ShowPage(tsSymbols, false);
    if (ShowModal(this) != mrOk || lvSymbols->currentRow() < 0)
        return false;
    Chosen = lvSymbols->currentRow();
    return true;
}

void TDefColSymF::PreviewColors(qint32 ColorTransferIndex)
{
    FillColors(ColorTransferIndex, -1);
    ShowPage(tsColors, true);
    ShowModal(this);
}
