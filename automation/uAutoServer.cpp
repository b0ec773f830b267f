#include "automation/uAutoServer.h"

#include "automation/uAutoObject.h"
#include "automation/uDBWindowsAuto.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uINamedViewPorts.h"
#include "automation/uMapLegendAuto.h"
#include "automation/uMapWindowAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "automation/uMirel32Auto.h"
#include "automation/uMirelPellin.h"
#include "automation/uOptionsAuto.h"
#include "automation/uWindowAuto.h"
#include "foundation/uHTMLHelpHook.h"

void CreateClassFactories()
{
    TAutoObjectFactory *factories[] = {
        &TWindow::ClassFactory(),
        &THint::ClassFactory(),
        &TMirel32::ClassFactory(),
        &TMapWindows::ClassFactory(),
        &TMRMapWindowTools::ClassFactory(),
        &TZoomWindow::ClassFactory(),
        &TMapWindow::ClassFactory(),
        &TViewPorts::ClassFactory(),
        &TDBWindows::ClassFactory(),
        &TDBWindow::ClassFactory(),
        &TMapLegend::ClassFactory(),
        &TMapLegendItem::ClassFactory(),
        &TMRDataTree::ClassFactory(),
        &TMRDataItem::ClassFactory(),
        &TNamedViewPorts::ClassFactory(),
        &TNamedViewPort::ClassFactory(),
        &TMR32Options::ClassFactory(),
        &TMR32EditOptions::ClassFactory(),
        &TMR32CommonOptions::ClassFactory(),
        &TMirelPellin::ClassFactory(),
    };
    for (TAutoObjectFactory *factory : factories)
        factory->Announce();
    SetServerHelpFile(ProgramHelpFile());
}
