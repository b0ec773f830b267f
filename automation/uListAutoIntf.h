// The automation interfaces of the project, of the transfer lists and of the style-library list as the application
// object hands them out. The project's (IMRProject) lives with its class in uIMRProject.h; the classes of the others
// (TMRColorTransfers, TMRSymbolTransfers, TMRStyleTransfers, TMRStyleTransferItem, TMRStyleLibs) add their members
// here when they are built; until then the application object hands out none of them (nil).
#pragma once

#include "automation/uIMRProject.h"
#include "platform/uComObj.h"

class IMRColorTransfers : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRColorTransfers";
};

class IMRSymbolTransfers : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRSymbolTransfers";
};

class IMRStyleTransfers : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRStyleTransfers";
};

class IMRStyleTransferItem : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRStyleTransferItem";
};

class IMRStyleLibs : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRStyleLibs";
};
