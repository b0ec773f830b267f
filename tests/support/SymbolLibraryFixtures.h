// A symbol library in memory for the transfer and project definition tests: points, lines and areas with the given
// numbers, named "P<n>", "L<n>", "A<n>", added to a library list under Name and File.
#pragma once

#include "symbolmodel/uSymObjects8.h"
#include "transfers/uSymbolLibs.h"

#include <QList>
#include <QString>
#include <memory>

inline int AddNumberedSymbolLibrary(TSymbolLibsList &Libs, const QString &Name, const QString &File,
                                    const QList<qint32> &Points, const QList<qint32> &Lines = {},
                                    const QList<qint32> &Areas = {})
{
    auto model = std::make_shared<TSymbolLibrary_>();
    qint32 index = -1;
    for (qint32 n : Points)
        model->Points->AddNewSymbol(QStringLiteral("P%1").arg(n), n, index);
    for (qint32 n : Lines)
        model->Lines->AddNewSymbol(QStringLiteral("L%1").arg(n), n, index);
    for (qint32 n : Areas)
        model->Areas->AddNewSymbol(QStringLiteral("A%1").arg(n), n, index);
    return Libs.AddSymbolLibrary(Name, QString(), File, model);
}
