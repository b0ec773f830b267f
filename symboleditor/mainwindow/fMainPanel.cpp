// The property panel, as far as the library commands need it: the grid's edit is ended before every command, and
// the grid is emptied and refilled around a library change. The rows of each kind of object are added by the parts
// that edit those objects.
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/uActions.h"
#include "symboleditor/shapeeditor/uPropEditor.h"

#include <QLabel>
#include <QStatusBar>
#include <QTabBar>

bool TMainF::EndPropEdit()
{
    if (!FPropEditor || FPropEditor->EditIndex() < 0)
        return true;
    if (FPropEditor->EndEdit(true))
        return true;
    FPropEditor->SelectItem(FPropEditor->ItemIndex());
    return false;
}

void TMainF::ShowProperties(const TPropObject &Obj)
{
    FPropObject = Obj;
    if (FLockUpdate)
        return;
    RebuildProperties();
}

void TMainF::RebuildProperties()
{
    FPropEditor->BeginUpdate();
    FPropEditor->Clear();
    FSymbolIdRow = -1;
    FSymbolDescriptionRow = -1;
    FPropEditor->EndUpdate();
    paSelectedObject->setText(GetObjectCaption());
    UpdateActions(tsSymbols->currentIndex());
}

void TMainF::PropValueChange(QObject *Sender, int Index, const QString &OldText, QString &NewText, bool &Accept)
{
    // Each kind of object checks and stores its own rows.
    (void)Sender, (void)Index, (void)OldText, (void)NewText, (void)Accept;
}

void TMainF::PropButtonClick(QObject *Sender, int Index)
{
    (void)Sender, (void)Index;
}

void TMainF::TreeBeforeSetLine(TCustomUniTreeView *Sender, int Index, bool &Accept)
{
    // A line may move only when the grid took the value being typed.
    (void)Sender, (void)Index;
    Accept = EndPropEdit();
}

void TMainF::AppHint(const QString &Hint)
{
    sBar->showMessage(GetLongHint(Hint));
}
