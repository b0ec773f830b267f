/*
 * Builds a modal, read-only list that shows how a colour transfer maps values or intervals to
 * colours. ShowColorTransferPreview creates the dialog, fills it and then runs it, so the rows
 * exist before the window appears. Fill asks the item's transfer for its table or range interface
 * and walks it through an iterator, and the helper functions turn each entry into text, alignment
 * and a colour swatch. The application pointer may be null; captions and value texts then use
 * their built-in wording.
 */
#include "colour/fPreviewColorTrf.h"

#include "colour/fColSym.h"
#include "colour/uColorTransfers.h"
#include "foundation/uClassesEx.h"
#include "foundation/uConvertTools.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uSysColors.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "platform/uModalRunner.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TPreviewColorTrfF::TPreviewColorTrfF(QWidget *Owner, IColorTransferApplication *AApplication)
    : QDialog(Owner), Application(AApplication)
{
    setObjectName(QStringLiteral("PreviewColorTrfF"));
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    auto text = [&lm](const char *Key, const char *BuiltIn) {
        // The built-in text is used only when there is no language manager; with one, its answer
        // is taken as it is.
        return lm ? lm->getText(QLatin1String(Key)) : QString::fromUtf8(BuiltIn);
    };
    lv = new QTreeWidget(this);
    lv->setObjectName(QStringLiteral("lv"));
    lv->setRootIsDecorated(false);
    lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->setIconSize(QSize(16, 16));
    lv->setHeaderLabels({tr("Color"), tr("Value"), tr("Description")});
    lv->header()->setSectionsClickable(false);
    lv->setColumnWidth(0, 100);
    lv->setColumnWidth(1, 100);
    lv->setColumnWidth(2, 150);
    SetReportGridLines(lv, QStringLiteral("mid"));
    btClose = new QPushButton(text("btClose", "Close"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setDefault(true);
    btHelp = new QPushButton(text("btHelp", "&Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    setWindowTitle(text("caImportColortrfs_Preview", "Preview"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btClose);
    buttons->addWidget(btHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lv, 1);
    layout->addLayout(buttons);
    resize(400, 300);
    // Close is the default and the cancel button: Escape closes the form as well.
    connect(btClose, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [this] {
        try {
            // Without an application the topic is 0, and 0 means that no help is opened. The try
            // block keeps an exception from leaving the slot and passing into Qt's event handling.
            const qint32 topic = Application ? Application->CurrentActionHelpContext() : 0;
            if (topic != 0)
                ApplicationHelpContext(topic);
        } catch (const std::exception &e) {
            qDebug() << "PreviewColorTransfer help - error:" << e.what();
        }
    });
}

namespace {

// A bound or value as the preview shows it.
QString PreviewValueText(const OleVariant &Value, qint32 ValueType, bool Range, IMRLanguageManager *LanguageManager)
{
    switch (ValueType) {
    case varInteger:
    case varDouble:
        return FloatToNumberText(Value.AsDouble());
    case varBoolean:
        // A boolean range has no bounds worth showing, so its value cell stays empty. Fill relies
        // on this and adds no " .. " for booleans.
        if (Range)
            return QString();
        return LanguageManager ? LanguageManager->getText(Value.AsBoolean() ? QStringLiteral("txTrue")
                                                                            : QStringLiteral("txFalse"))
                               : (Value.AsBoolean() ? QStringLiteral("Yes") : QStringLiteral("No"));
    default:
        return VarToStr(Value);
    }
}

Qt::Alignment ValueAlignment(qint32 ValueType)
{
    switch (ValueType) {
    case varInteger:
    case varDouble: return Qt::AlignRight | Qt::AlignVCenter;
    case varBoolean: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

QIcon Swatch(TColor Color, const QSize &Size)
{
    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(ColorToQColor(Color));
    QPainter p(&image);
    p.setPen(ColorToQColor(clWindowFrame));
    p.drawRect(QRect(QPoint(0, 0), QPoint(Size.width() - 1, Size.height() - 1)));
    // Painting must end before the conversion, so that the pixmap is made from the finished image.
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

void TPreviewColorTrfF::Fill(const TColorTransferItem *Item)
{
    // Clearing comes before the checks, so a null item or an item without a transfer leaves an
    // empty list and not the rows of an earlier call.
    lv->clear();
    if (!Item || !Item->Transfer)
        return;
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    try {
        ComPtr<IColorTransferByVariant> transfer;
        bool range = false;
        if (Item->Table)
            transfer = Item->Transfer.query<ITableColorTransferByVariant>();
        // The range interface is the second choice: it is tried for an item not marked as a table
        // and also when the table query yields nothing. The range flag therefore follows the
        // interface obtained, not Item->Table.
        if (!transfer) {
            transfer = Item->Transfer.query<IRangeColorTransferByVariant>();
            range = bool(transfer);
        }
        if (!transfer)
            return;
        const qint32 valueType = transfer->valueType();
        const ComPtr<IColorTransferIterator> iterator = CoColorTransferIterator::Create();
        if (!iterator)
            throw EOleError(QStringLiteral("ColorTransferIterator - error: no server"), E_NOINTERFACE);
        // OleCheck turns a failed result into an exception, which ends the filling in the handler
        // below.
        OleCheck(iterator->attach(ComPtr<IUnknown>(transfer)));
        const qint32 count = iterator->count();
        for (qint32 i = 0; i < count; ++i) {
            TTransferItem entry;
            OleCheck(iterator->getItem(i, entry));
            QString value = PreviewValueText(entry.Value, valueType, range, lm.get());
            QString description = entry.Description;
            if (range) {
                // Bounds 1 and 5 give "1 .. 5" in the value column. The two descriptions are
                // joined in the same way, for booleans too.
                if (valueType != varBoolean)
                    value += QStringLiteral(" .. ") + PreviewValueText(entry.Value2, valueType, range, lm.get());
                description += QStringLiteral(" .. ") + entry.Description2;
            }
            auto *row = new QTreeWidgetItem(lv, {GetColorName(entry.Color, lm.get()), value, description});
            // The row keeps the raw colour number next to the displayed name, widened to 64 bits
            // for the variant.
            row->setData(0, Qt::UserRole, qint64(entry.Color));
            row->setIcon(0, Swatch(entry.Color, lv->iconSize()));
            row->setTextAlignment(1, ValueAlignment(valueType));
        }
    } catch (const std::exception &e) {
        // The preview keeps quiet about its failures: the rows made so far stay.
        qDebug() << "PreviewColorTransfer - error:" << e.what();
    }
}

void ShowColorTransferPreview(QWidget *Owner, const TColorTransferItem *Item, IColorTransferApplication *Application)
{
    // The form lives on the stack, so it and its rows are gone once ShowModal returns.
    TPreviewColorTrfF form(Owner, Application);
    form.Fill(Item);
    ShowModal(&form);
}
