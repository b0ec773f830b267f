/*
 * Builds the attribute-table form and passes what the grid and Qt report to optional handlers. The
 * constructor lays out the widgets and ends with FormCreate, which points the grid's events at
 * relays to the form's own slots; AttachKernel then gives the grid and the navigator the same
 * kernel. Closing runs the query, the base class and one close handler in that order, and the
 * destructor raises OnDestroy. The child form puts a combo box into the same layout, which
 * ApplyFlags can take out.
 */
#include "mapwindows/fDBWindow.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

TDBWindowF::TDBWindowF(QWidget *Owner)
    : QWidget(Owner)
{
    setObjectName(QStringLiteral("DBWindowF"));
    resize(676, 477);
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);

    Grid = new TMRActiveDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    FLayout->addWidget(Grid, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(26);
    auto *bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(289);
    DBNavigator = new TMRActiveDBNavigator(Panel3);
    DBNavigator->setObjectName(QStringLiteral("DBNavigator"));
    DBNavigator->setGeometry(4, 3, 280, 22);
    bottom->addWidget(Panel3);
    Panel2 = new QLabel(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setContentsMargins(3, 0, 3, 0);
    Panel2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bottom->addWidget(Panel2, 1);
    FLayout->addWidget(Panel1);
    FormCreate();
}

TDBWindowF::~TDBWindowF()
{
    FDestroying = true;
    // The grid goes after the form's slots: it raises nothing more.
    Grid->OnEndEditMode = nullptr;
    Grid->OnPostEdit = nullptr;
    Grid->OnStartDrawObjects = nullptr;
    Grid->OnStartEditMode = nullptr;
    Grid->OnChangeRecsCounts = nullptr;
    if (OnDestroy) {
        // The handler runs from a copy with the slot already empty, so it may touch OnDestroy
        // itself and cannot be raised twice.
        const auto handler = OnDestroy;
        OnDestroy = nullptr;
        handler(this);
    }
}

void TDBWindowF::FormCreate()
{
    // The relay looks its slot up when the event comes, not now. Handlers installed after the
    // constructor therefore work, and an empty slot is skipped.
    const auto relay = [this](TGridEvent TDBWindowF::*Slot) {
        return [this, Slot](TMRActiveDBGrid *G) {
            if (this->*Slot) (this->*Slot)(G);
        };
    };
    Grid->OnEndEditMode = relay(&TDBWindowF::OnEndEditMode);
    Grid->OnPostEdit = relay(&TDBWindowF::OnPostEdit);
    Grid->OnStartDrawObjects = relay(&TDBWindowF::OnStartDrawObjects);
    Grid->OnStartEditMode = relay(&TDBWindowF::OnStartEditMode);
    Grid->OnChangeRecsCounts = relay(&TDBWindowF::OnChangeRecsCounts);
}

void TDBWindowF::AttachKernel(const ComPtr<IMirelKernel> &Kernel)
{
    Grid->SetKernel(Kernel);
    DBNavigator->SetKernel(Kernel);
}

bool TDBWindowF::IsActive() const
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        return sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub;
    return FActive || isActiveWindow();
}

void TDBWindowF::SetActiveState(bool Active)
{
    // A repeated report of the same state raises nothing; handlers see changes only.
    if (Active == FActive) return;
    FActive = Active;
    const auto &handler = Active ? OnActivate : OnDeactivate;
    if (handler) handler(this);
}

void TDBWindowF::closeEvent(QCloseEvent *Event)
{
    // Without a query handler the close goes ahead.
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) {
        Event->ignore();
        return;
    }
    QWidget::closeEvent(Event);
    if (!Event->isAccepted()) return;
    if (OnClose)
        OnClose(this);
    else if (OnFormClose)
        OnFormClose();
    // Close action "free": in the MDI area the sub-window frees the form, elsewhere the form frees itself.
    if (!qobject_cast<QMdiSubWindow *>(parentWidget())) setAttribute(Qt::WA_DeleteOnClose);
}

void TDBWindowF::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (OnFormResize) OnFormResize();
}

void TDBWindowF::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    // Inside an MDI sub-window the activation of the top-level window does not tell which child is
    // active, so only a form outside one reports from here.
    if (Event->type() == QEvent::ActivationChange && !qobject_cast<QMdiSubWindow *>(parentWidget()))
        SetActiveState(isActiveWindow());
}

// ---------------------------------------------------------------------------------------------------------------

TDBWindowChildF::TDBWindowChildF(QWidget *Owner)
    : TDBWindowF(Owner)
{
    setObjectName(QStringLiteral("DBWindowChildF"));
    ComboBox = new TMRComboBoxX(this);
    ComboBox->setObjectName(QStringLiteral("ComboBox"));
    ComboBox->setFixedHeight(21);
    // Index 0 lies before the grid, which the base constructor has already added: combo box, grid,
    // bottom panel.
    FLayout->insertWidget(0, ComboBox);
}

void TDBWindowChildF::ApplyFlags(qint32 Flags)
{
    // Flags 5 hides the combo box (5 & 1 = 1), flags 4 leaves it (4 & 1 = 0). A later call without
    // the bit does not bring it back.
    if (!(Flags & 1)) return;
    FLayout->removeWidget(ComboBox);
    ComboBox->setVisible(false);
    ComboBox->move(ComboBox->x(), -100);
}
