/*
 * Lets the user pick a segment's border in a modal dialog: a list of painted line samples beside a
 * width box and a colour button. EditKDGLine puts the caller's values into the widgets, runs the
 * dialog and copies them back when it ends with OK. The list's delegate holds no colour or width
 * of its own but reads both from the form while painting, so a change to either needs just a
 * repaint of the list. Row number and line style are the same number throughout.
 */
#include "project/fKDGGetLine.h"

#include "foundation/ButtonsEx.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uSysColors.h"
#include "outsidedraw/uMRKDGDraw.h"
#include "platform/uModalRunner.h"
#include "project/fKDGGetHatch.h"
#include "project/uProjectHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The key itself comes back when there is no application or no language manager, so the dialog can
// still be built and shows its text keys.
QString LineDialogText(IProjectHost *Application, const QString &Key)
{
    if (Application)
        if (ComPtr<IMRLanguageManager> lm = Application->LanguageManager())
            return lm->getText(Key);
    return Key;
}

// Item 0 the text of no border, centred; items 1..9 the line sample of their style in the dialog's colour and
// width; the selected item framed in the highlight colour.
class TLineStyleDelegate : public QStyledItemDelegate {
public:
    // The form is both the parent that frees the delegate and the source of colour and width. The
    // delegate is made before btColor and seWidth exist, so nothing may paint the list until the
    // form's constructor is done.
    TLineStyleDelegate(TKDGGetLineF *Form, QString EmptyText)
        : QStyledItemDelegate(Form), FForm(Form), FEmptyText(std::move(EmptyText))
    {
    }
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const QRect r = Option.rect;
        Painter->save();
        Painter->fillRect(r, ColorToQColor(clWindow));
        const int style = Index.row();
        if (style == 0) {
            Painter->setPen(ColorToQColor(clWindowText));
            Painter->drawText(r, Qt::AlignCenter, FEmptyText);
        } else {
            // The sample runs through the middle of the row with 6 pixels free at both ends: a row
            // 24 high with its top at 48 gets its line at y = 60.
            const int y = r.top() + r.height() / 2;
            DrawKDGLineSample(*Painter, FForm->btColor->Color(), style, FForm->seWidth->value(), r.left() + 6, y,
                              r.right() - 6, y);
        }
        if (Option.state & QStyle::State_Selected) {
            // A pen 2 wide reaches 1 pixel to either side of its path, so the rectangle is drawn 1
            // pixel inside the row to keep the frame from being cut off or spilling into the next
            // row. The miter join keeps the corners square.
            QPen pen(ColorToQColor(clHighlight), 2);
            pen.setJoinStyle(Qt::MiterJoin);
            Painter->setPen(pen);
            Painter->setBrush(Qt::NoBrush);
            Painter->drawRect(QRectF(r).adjusted(1, 1, -1, -1));
        }
        Painter->restore();
    }
    // The row height of 24 is used again in the constructor for the fixed height of the list;
    // change both together.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(120, 24); }

private:
    TKDGGetLineF *FForm;
    QString FEmptyText;
};

} // namespace

TKDGGetLineF::TKDGGetLineF(QWidget *Owner, IProjectHost *Application)
    : TFormEx(Owner ? Owner->window() : nullptr), App(Application)
{
    setObjectName(QStringLiteral("KDGGetLineF"));
    SetHelpContext(this, KDGSegmentHelpContext);
    setWindowTitle(LineDialogText(App, QStringLiteral("caKDGGetLineCaption")));

    laStyle = new QLabel(LineDialogText(App, QStringLiteral("caKDGGetLineStyle")), this);
    laStyle->setObjectName(QStringLiteral("laStyle"));
    lbStyle = new QListWidget(this);
    lbStyle->setObjectName(QStringLiteral("lbStyle"));
    lbStyle->setSelectionMode(QAbstractItemView::SingleSelection);
    lbStyle->setUniformItemSizes(true);
    // A Qt view does not take ownership of its delegate; the form, passed as parent, frees it.
    lbStyle->setItemDelegate(new TLineStyleDelegate(this, LineDialogText(App, QStringLiteral("caMLIKDGEmptyLine"))));
    // The delegate does not call the base paint, so these numbers are not seen. What counts is the
    // position: the row index is the style that gets painted and returned.
    for (int i = 0; i < KDGLineStyleCount; ++i)
        lbStyle->addItem(QString::number(i));
    // Ten rows of 24 and 4 pixels more make 244, so all styles show without scrolling.
    lbStyle->setFixedSize(200, KDGLineStyleCount * 24 + 4);

    laWidth = new QLabel(LineDialogText(App, QStringLiteral("caKDGGetLineWidth")), this);
    laWidth->setObjectName(QStringLiteral("laWidth"));
    seWidth = new QSpinBox(this);
    seWidth->setObjectName(QStringLiteral("seWidth"));
    // The spin box clamps what it is given: a stored width of 20 shows as 16, and OK then writes
    // 16 back.
    seWidth->setRange(0, 16);
    laWidth->setBuddy(seWidth);
    laColor = new QLabel(LineDialogText(App, QStringLiteral("caKDGGetLineColor")), this);
    laColor->setObjectName(QStringLiteral("laColor"));
    btColor = new TKDGColorButton(this);
    btColor->setObjectName(QStringLiteral("btColor"));
    PrepareKDGColorButton(btColor, App);
    // The samples take colour and width at paint time, so repainting the viewport is enough; the
    // items themselves stay as they are.
    btColor->OnChangeColor = [this](QObject *) { lbStyle->viewport()->update(); };
    connect(seWidth, &QSpinBox::valueChanged, this, [this] { lbStyle->viewport()->update(); });

    btOK = new QPushButton(LineDialogText(App, QStringLiteral("btOK")), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(LineDialogText(App, QStringLiteral("btCancel")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Without auto-default, Cancel and Help do not take the default role from OK when they get the
    // focus.
    btCancel->setAutoDefault(false);
    btHelp = new QPushButton(LineDialogText(App, QStringLiteral("btHelp")), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);

    auto *right = new QVBoxLayout;
    right->addWidget(laWidth);
    right->addWidget(seWidth);
    right->addWidget(laColor);
    right->addWidget(btColor);
    right->addStretch(1);
    auto *top = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(laStyle);
    left->addWidget(lbStyle);
    top->addLayout(left);
    top->addLayout(right);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(buttons);
    // Ties the window to the size its layout asks for, so the user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    // Sets no modal result, so the dialog stays open while help is shown.
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(KDGSegmentHelpContext); });
}

// The old selection is cleared before the range check, so a style such as 12 leaves no row
// selected and SelectedStyle then gives -1.
void TKDGGetLineF::SelectStyle(qint32 Style)
{
    lbStyle->clearSelection();
    if (Style >= 0 && Style < lbStyle->count()) {
        lbStyle->setCurrentRow(Style);
        lbStyle->item(Style)->setSelected(true);
    }
}

qint32 TKDGGetLineF::SelectedStyle() const
{
    // Asks for the selection and not for the current row, because clearSelection leaves the
    // current row in place and it could name a style that is not selected.
    const QList<QListWidgetItem *> items = lbStyle->selectedItems();
    return items.isEmpty() ? -1 : lbStyle->row(items.first());
}

bool EditKDGLine(QWidget *Owner, IProjectHost *Application, TColor &LineColor, qint32 &LineWidth, qint32 &LineStyle)
{
    TKDGGetLineF form(Owner, Application);
    form.btColor->SetColor(LineColor);
    form.seWidth->setValue(LineWidth);
    form.SelectStyle(LineStyle);
    if (ShowModal(&form) != mrOk)
        return false;
    // Reached on OK alone; after any other result the caller's three variables keep their values.
    LineColor = form.btColor->Color();
    LineStyle = form.SelectedStyle();
    LineWidth = form.seWidth->value();
    return true;
}
