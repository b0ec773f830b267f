/*
 * Lets the user change a copy of an item's colours and shows the caption, description and channels
 * of the selected cell. EditStandardColorTransferByDialog builds the form, calls Open to copy the
 * item's Colors into Working and hand that list to the palette, shows the form modally and calls
 * WriteBack only after mrOk. The constructor ties the palette to the table and the two actions;
 * the palette reports a selection through OnSelect, which fills the three read-only fields. Open
 * has to run before WriteBack, as Item is null until then.
 */
#include "colour/fEditTCT.h"

#include "foundation/uConvertTools.h"
#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr qint32 EditTCTHelpTopic = 3037;
} // namespace

TEditTCTF::TEditTCTF(QWidget *Owner, IColorTransferApplication *AApplication)
    : QDialog(Owner), Application(AApplication)
{
    setObjectName(QStringLiteral("EditTCTF"));
    setWindowFlag(Qt::Tool);
    setSizeGripEnabled(true);
    SetHelpContext(this, EditTCTHelpTopic);

    mmMain = new QMenuBar(this);
    mmMain->setObjectName(QStringLiteral("mmMain"));
    miItem = mmMain->addMenu(QString());
    miItem->setObjectName(QStringLiteral("miItem"));
    tbCommands = new QToolBar(this);
    tbCommands->setObjectName(QStringLiteral("tbCommands"));
    acAdd = new QAction(this);
    acAdd->setObjectName(QStringLiteral("acAdd"));
    acAdd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    acAdd->setShortcutContext(Qt::WindowShortcut);
    acDel = new QAction(this);
    acDel->setObjectName(QStringLiteral("acDel"));
    acDel->setShortcut(QKeySequence(Qt::Key_Delete));
    acDel->setShortcutContext(Qt::WindowShortcut);
    // The same two action objects serve the window, the toolbar, the menu and the table's context
    // menu, so a caption or enabled state set on one shows in all these places. A Qt shortcut
    // works only for an action that belongs to a widget.
    addAction(acAdd);
    addAction(acDel);
    for (QAction *a : {acAdd, acDel}) {
        tbCommands->addAction(a);
        miItem->addAction(a);
    }

    cbColDef = CreatePaletteTable(this, "cbColDef");
    cbColDef->setMinimumSize(180, 130);
    cbColDef->addAction(acAdd);
    cbColDef->addAction(acDel);
    // With this policy Qt builds the context menu from the table's own actions, which is why both
    // were added to it just above.
    cbColDef->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto field = [this](const char *Name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(Name));
        e->setReadOnly(true);
        return e;
    };
    const auto label = [this](const char *Name, QWidget *Buddy) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(Name));
        l->setBuddy(Buddy);
        return l;
    };
    eColValue = field("eColValue");
    eColDes = field("eColDes");
    eRGB = field("eRGB");
    // The labels come after the edits because each one needs its buddy to exist already.
    laColValue = label("laColValue", eColValue);
    laColDes = label("laColDes", eColDes);
    laRGB = label("laRGB", eRGB);

    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take the Enter key. Switching this off for Cancel and Help leaves Enter with OK.
    btCancel->setAutoDefault(false);
    btHelp = new QPushButton(this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);

    auto *fields = new QGridLayout;
    fields->addWidget(laColValue, 0, 0);
    fields->addWidget(eColValue, 0, 1);
    fields->addWidget(laColDes, 1, 0);
    fields->addWidget(eColDes, 1, 1);
    fields->addWidget(laRGB, 2, 0);
    fields->addWidget(eRGB, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(mmMain);
    layout->addWidget(tbCommands);
    layout->addWidget(cbColDef, 1);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // The palette takes the table and both actions, so all three must have been created by now.
    Palette = std::make_unique<TColorPalette>(cbColDef, acAdd, acDel);
    Palette->Separators = false;
    Palette->LanguageManager = Application ? Application->LanguageManager() : nullptr;
    Palette->OnSelect = [this](TColorItem *Cell) { cbColDefChangeSelect(Cell); };
    Palette->UpdateCommands();

    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(EditTCTHelpTopic); });
    SetCaptions();
}

// The table is a child widget and is deleted by the base class destructor, after the members,
// Palette among them, are gone. Clearing the callback keeps a late selection change in the table
// from reaching destroyed objects.
TEditTCTF::~TEditTCTF()
{
    cbColDef->OnChangeSelect = nullptr;
}

QString TEditTCTF::Text(const char *Key, const char *BuiltIn) const
{
    // Falls back to the built-in text when there is no application or it has no language manager.
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    return lm ? lm->getText(QLatin1String(Key)) : QString::fromLatin1(BuiltIn);
}

void TEditTCTF::SetCaptions()
{
    setWindowTitle(Text("msETCTCaption", "Standard color transfer"));
    btOK->setText(Text("btOK", "OK"));
    btCancel->setText(Text("btCancel", "Cancel"));
    btHelp->setText(Text("btHelp", "Help"));
    laColValue->setText(Text("caETCValue", "Value"));
    laColDes->setText(Text("caETCDescription", "Description"));
    laRGB->setText(QStringLiteral("RGB"));
    miItem->setTitle(Text("miItem", "&Item"));
    acAdd->setText(Text("miAdd", "Add"));
    acAdd->setToolTip(Text("shAdd", "Add"));
    acDel->setText(Text("miDelete", "Delete"));
    acDel->setToolTip(Text("shDelete", "Delete"));
    // This is the name Qt gives the toolbar's own overflow button. The toolbar has no public
    // accessor for it, so it is looked up by name and skipped when not found.
    if (auto *more = tbCommands->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setToolTip(Text("shMoreButtons", "More buttons"));
        more->setStatusTip(Text("lhMoreButtons", ""));
    }
}

void TEditTCTF::Open(qint32 Index)
{
    // Without a list no index can be valid, so the error is the one for a bad index.
    TColorTransfersList *list = Application->ColorTransfers();
    if (!list)
        RaiseListIndexError(Index);
    Item = list->GetItem(Index);
    // Working is a separate list value, so edits to it leave Item->Colors alone until WriteBack.
    // The palette gets its address, not a copy, so Working must not be replaced by another object
    // while the palette is in use.
    Working = Item->Colors;
    Palette->Fill(&Working);
    Palette->SelectColor(cbColDef->Items()->GetItem(0)->Color(), false);
}

// Does nothing if Open was not run. Item is a plain pointer kept across the modal loop, so the
// item must stay alive until this call.
void TEditTCTF::WriteBack()
{
    if (Item)
        Item->Colors = Working;
}

// A null Cell means no selection and empties the three fields, so no data of an earlier cell stays
// visible.
void TEditTCTF::cbColDefChangeSelect(TColorItem *Cell)
{
    eColValue->setText(Cell ? Cell->Caption() : QString());
    eColDes->setText(Cell ? Cell->UserStrProp : QString());
    eRGB->setText(Cell ? ColorChannelsText(Cell->Color()) : QString());
}

bool EditStandardColorTransferByDialog(QWidget *Owner, IColorTransferApplication *Application, qint32 Index)
{
    if (!Application)
        return false;
    TEditTCTF form(Owner, Application);
    form.Open(Index);
    // The owner may be a nested widget, so its top-level window supplies the screen position. With
    // an owner centre of (500, 400) and a form rectangle of 300 by 200, whose centre is (149, 99),
    // the form moves to (351, 301).
    if (Owner)
        form.move(Owner->window()->frameGeometry().center() - form.rect().center());
    if (ShowModal(&form) != mrOk)
        return false;
    form.WriteBack();
    return true;
}
