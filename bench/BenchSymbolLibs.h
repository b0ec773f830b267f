// A large symbol library for the benchmarks of the transfer dialogs: Symbols point, line and area symbols each,
// numbered from 1, opened as "big" (or another name).
#pragma once

#include "outsidedraw/uOutsideDraw.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/uSymbolLibs.h"

namespace bench {

inline void OpenBigSymbolLibrary(TSymbolLibsList &Libs, int Symbols, const QString &Name = QStringLiteral("big"))
{
    RegisterOutsideDrawServers();
    auto model = std::make_shared<TSymbolLibrary_>();
    qint32 index = -1;
    for (int n = 1; n <= Symbols; ++n) {
        model->Points->AddNewSymbol(QStringLiteral("P%1").arg(n), n, index);
        model->Lines->AddNewSymbol(QStringLiteral("L%1").arg(n), n, index);
        model->Areas->AddNewSymbol(QStringLiteral("A%1").arg(n), n, index);
    }
    Libs.AddSymbolLibrary(Name, QString(), QStringLiteral("/libs/") + Name + QStringLiteral(".sli"), model);
}

} // namespace bench
