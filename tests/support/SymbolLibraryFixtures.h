// Symbol libraries for the transfer, project definition and application tests: one in memory of points, lines and
// areas with the given numbers, named "P<n>", "L<n>", "A<n>", added to a library list under Name and File; a file of
// one point drawn as a circle.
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

// Saves a library of one point, Number ("Well"): a circle of the drawing colour, Size millimetres across.
inline HRESULT SaveCircleSymbolLibrary(const QString &Path, qint32 Number, float Size)
{
    TSymbolLibrary_ library;
    qint32 index = -1;
    library.Points->AddNewSymbol(QStringLiteral("Well"), Number, index);
    TPointItem_ *item = library.Points->GetSymbol(index);
    auto cell = std::make_unique<TPointCell_>(item);
    cell->ImageType = POINT_IMAGE_SHAPE;
    cell->SizeX = cell->SizeY = cell->Shape->Width = cell->Shape->Height = 4;
    auto element = CreateShapeElement(SHAPE_KIND_ELLIPSE, cell->Shape->Elements.get());
    auto *ellipse = static_cast<TShapeEllipseElement_ *>(element.get());
    ellipse->X = ellipse->Y = 2;
    ellipse->Width = ellipse->Height = Size;
    ellipse->SetSolidFill(0xFF00A000u);
    cell->Shape->Elements->Add(std::move(element));
    item->Add(std::move(cell));
    return library.Save(Path);
}
