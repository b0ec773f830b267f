#include "datatree/uDataTree.h"

#include "app/fMain.h"
#include "app/uMirel32.h"
#include "foundation/UniList.h"

TDataTree_::TDataTree_(TMirel32_ *Application)
    : Application(Application)
{
    if (Application && Application->MainForm()) {
        Panel = Application->MainForm()->tbDataTree;
        Tree = Application->MainForm()->tvData;
    }
}

QString TDataTree_::Caption() const { return Panel ? Panel->windowTitle() : QString(); }
