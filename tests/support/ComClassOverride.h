// A test's own creator for a ProgID: registered while the object lives, the one it replaced (or none) restored at
// its end. Every test source sees it (tests/support/CMakeLists.txt includes this header first), so a test needs no
// include of its own for it.
#pragma once

#include "outside/uComFactory.h"

class TComClassOverride {
public:
    TComClassOverride(const QString &progId, TComCreator creator)
        : FProgId(progId), FSaved(RegisterComClass(progId, std::move(creator)))
    {
    }
    ~TComClassOverride() { RegisterComClass(FProgId, FSaved); }
    TComClassOverride(const TComClassOverride &) = delete;
    TComClassOverride &operator=(const TComClassOverride &) = delete;

private:
    QString FProgId;
    TComCreator FSaved;
};
