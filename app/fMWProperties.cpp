/*
 * Shows the properties of a map window in a modal form and hands the edited values back.
 * EditMapWindowPropertiesByDialog fills the widgets from its arguments and from the map control,
 * and writes to both again after mrOk. The coordinate system is held as an id while its edit shows
 * just the name, so SetCoordSysId changes the two together. The application object supplies the
 * texts, and its kernel supplies the coordinate system names and their chooser.
 */
#include "app/fMWProperties.h"

#include "app/uMirel32.h"
#include "foundation/ButtonsEx.h"
#include "foundation/uHTMLHelpHook.h"
#include "mapwindows/uMapWindows.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Without an application the key itself becomes the text, so the form can still be built.
QString Lang(TMirel32_ *Application, const char *Key)
{
    const QString key = QString::fromLatin1(Key);
    return Application ? Application->GetLangText(key, key) : key;
}
} // namespace

TMWProperties::TMWProperties(QWidget *Owner, TMirel32_ *Application)
    : QDialog(Owner)
    , FApplication(Application)
{
    setObjectName(QStringLiteral("MWProperties"));
    setWindowTitle(Lang(Application, "caMWPCaption"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);

    laCaption = new QLabel(Lang(Application, "caMWPMapWindowName"), this);
    eCaption = new QLineEdit(this);
    eCaption->setObjectName(QStringLiteral("eCaption"));
    laCaption->setBuddy(eCaption);
    grid->addWidget(laCaption, 0, 0, 1, 3);
    grid->addWidget(eCaption, 1, 0, 1, 3);

    laBcg = new QLabel(Lang(Application, "caMWPBcgColor"), this);
    laBcg->setObjectName(QStringLiteral("laBcg"));
    btBcg = new TColorDownButton(this);
    btBcg->setObjectName(QStringLiteral("btBcg"));
    btBcg->ShowColorList = false;
    btBcg->OnClick = [this](QObject *) { btBcgClick(); };
    grid->addWidget(laBcg, 2, 0);
    grid->addWidget(btBcg, 2, 1, 1, 2);

    laCoord = new QLabel(Lang(Application, "caMWPCoord"), this);
    laCoord->setObjectName(QStringLiteral("laCoord"));
    eCoord = new QLineEdit(this);
    eCoord->setObjectName(QStringLiteral("eCoord"));
    eCoord->setReadOnly(true);
    // The edit shows the name that belongs to FCoordSysId, so typing is switched off and the id
    // changes through btCoord. ClickFocus takes the edit out of the Tab order but still lets the
    // mouse select its text.
    eCoord->setFocusPolicy(Qt::ClickFocus);
    btCoord = new QPushButton(QStringLiteral("..."), this);
    btCoord->setObjectName(QStringLiteral("btCoord"));
    connect(btCoord, &QPushButton::clicked, this, &TMWProperties::btCoordClick);
    grid->addWidget(laCoord, 3, 0);
    grid->addWidget(eCoord, 3, 1);
    grid->addWidget(btCoord, 3, 2);

    laRelScale = new QLabel(Lang(Application, "caMWPRelScale"), this);
    laRelScale->setObjectName(QStringLiteral("laRelScale"));
    eRelScale = new QSpinBox(this);
    eRelScale->setObjectName(QStringLiteral("eRelScale"));
    // The spin box clamps what it is given: a RelScale of 0 is shown as 1, and OK returns 1.
    eRelScale->setRange(1, 2147483000);
    grid->addWidget(laRelScale, 4, 0);
    grid->addWidget(eRelScale, 4, 1, 1, 2);

    cbDrawMtd = new QCheckBox(Lang(Application, "caMWPDrawMtd"), this);
    cbDrawMtd->setObjectName(QStringLiteral("cbDrawMtd"));
    cbScrollbars = new QCheckBox(Lang(Application, "miVisibleScrollBars"), this);
    cbScrollbars->setObjectName(QStringLiteral("cbScrollbars"));
    grid->addWidget(cbDrawMtd, 5, 0, 1, 3);
    grid->addWidget(cbScrollbars, 6, 0, 1, 3);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOK = new QPushButton(Lang(Application, "btOK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(Lang(Application, "btCancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(Lang(Application, "btHelp"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    layout->addLayout(buttons);
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(HelpContextId); });

    SetHelpContext(this, HelpContextId);
    // Must follow the creation of the widgets, since findChildren reaches just those that exist by
    // now.
    for (QWidget *child : findChildren<QWidget *>())
        SetHelpContext(child, HelpContextId);
    // The size hint is taken last, when the layout holds every row and its translated texts; the
    // fixed size does not follow later text changes.
    setFixedSize(sizeHint());
}

// The id is stored even when no kernel or coordinate system manager is there to name it; the edit
// is then empty, but OK still returns the id.
void TMWProperties::SetCoordSysId(qint32 Id)
{
    FCoordSysId = Id;
    QString name;
    if (FApplication && FApplication->Kernel())
        if (ComPtr<IMRCSManager> cs = FApplication->Kernel()->csManager())
            name = cs->csName(Id);
    eCoord->setText(name);
}

// The colour dialog starts from the button's present colour, and the button changes only if the
// dialog reports success.
void TMWProperties::btBcgClick()
{
    TColorDialogCall call;
    call.Color = btBcg->Color();
    if (ExecuteColorDialog(call))
        btBcg->SetColor(call.Color);
}

void TMWProperties::btCoordClick()
{
    if (!FApplication || !FApplication->Kernel())
        return;
    qint32 chosen = 0;
    // A failed call and a chosen id of 0 or below both keep the present coordinate system.
    if (FAILED(FApplication->Kernel()->coordSysDialog(WidgetHandle(this), FCoordSysId, chosen)))
        return;
    if (chosen > 0)
        SetCoordSysId(chosen);
}

bool EditMapWindowPropertiesByDialog(QWidget *Owner, QString &Caption, TColor &BackColor, qint32 &CoordSysId,
                                     qint32 &RelScale, TMirel32_ *Application, TMapWindow_ *MapWindow)
{
    // The map control may be missing: the two check boxes then start unticked and their state is
    // not stored anywhere.
    TMirOcxCtr *map = MapWindow ? MapWindow->MapOcx() : nullptr;
    auto form = std::make_unique<TMWProperties>(Owner, Application);
    form->eCaption->setText(Caption);
    form->btBcg->SetColor(BackColor);
    form->eRelScale->setValue(RelScale);
    form->SetCoordSysId(CoordSysId);
    if (map) {
        // Any nonzero DrawMtd ticks its box, while ScrollBar has to be exactly 1. OK writes both
        // back as 1 or 0.
        form->cbDrawMtd->setChecked(map->DrawMtd != 0);
        form->cbScrollbars->setChecked(map->ScrollBar == 1);
    }
    // Nothing has been written to the arguments or the map control up to here, so leaving the form
    // without OK needs no undoing.
    if (ShowModal(form.get()) != mrOk)
        return false;
    Caption = form->eCaption->text();
    BackColor = form->btBcg->Color();
    CoordSysId = form->CoordSysId();
    RelScale = form->eRelScale->value();
    if (map) {
        map->DrawMtd = form->cbDrawMtd->isChecked() ? 1 : 0;
        map->ScrollBar = form->cbScrollbars->isChecked() ? 1 : 0;
    }
    return true;
}
