// A library that uses every layer kind, every shape element kind, borders, fills, hatches, textures, pictures and
// shapes, each with values away from their defaults; shared by the library and rendering tests.
#pragma once

#include "SymTestUtil.h"
#include "symbolmodel/uSymObjects8.h"

#include <QByteArray>
#include <QBuffer>
#include <QColor>
#include <QImage>

// A small PNG picture (W x H, a red and blue pattern).
inline QByteArray TestPng(int w = 4, int h = 2)
{
    // QImage leaves new pixels uninitialised; the loops below set each one, starting with blue at
    // (0, 0) and turning red wherever x + y is odd.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, (x + y) % 2 ? QColor(255, 0, 0) : QColor(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

namespace symlib {

// The tests stand side by side instead of in an else chain, so a pen whose class matches several
// of them gets the values of each; where two set the same field, the later one wins. Dash and
// Compound are assigned whole, which replaces the lists the pen was created with.
inline void FillPen(TSimpleLineElement_ &pen)
{
    pen.LineEndCap = 2;
    pen.LineJoin = 1;
    pen.LineStartCap = 3;
    if (auto *solid = dynamic_cast<TSolidLineElement_ *>(&pen)) {
        solid->Color = 0x8000FF00u;
        solid->ColorEx = 2;
        solid->Width = 0.75f;
    }
    if (auto *hatched = dynamic_cast<THatchLineElement_ *>(&pen)) {
        hatched->Width = 1.25f;
        hatched->Hatch->FrgColor = 0xFF0000FFu;
        hatched->Hatch->BcgColorEx = 1;
        hatched->Hatch->SetHatch(4);
    }
    if (auto *p = dynamic_cast<TCustomDashLineElement_ *>(&pen)) {
        p->Dash = {3, 1, 2};
        p->DashOffset = 0.5f;
        p->DashCap = 2;
    }
    if (auto *p = dynamic_cast<THatchDashLineElement_ *>(&pen)) {
        p->Dash = {2, 2};
        p->DashCap = 3;
    }
    if (auto *p = dynamic_cast<THatchDashCompoundLineElement_ *>(&pen)) {
        p->Dash = {2, 2};
        p->DashOffset = 1;
        p->Compound = {0, 0.4f, 0.6f, 1};
    }
    if (auto *p = dynamic_cast<TCompoundLineElement_ *>(&pen)) p->Compound = {0, 0.5f};
    if (auto *p = dynamic_cast<TCompoundDashLineElement_ *>(&pen)) p->Compound = {0.1f, 0.9f};
    if (auto *p = dynamic_cast<THatchCompoundLineElement_ *>(&pen)) p->Compound = {0, 1};
}

// One element of each kind with a border, a fill, rotation and the alternative values.
inline void FillShape(TShapeDef_ &shape)
{
    shape.AltColor = 0x11223344u;
    shape.AltColorEx = 1;
    shape.AltDraw = false;
    shape.BaseX = 2.5f;
    shape.BaseY = -1;
    shape.Distance = 6;
    shape.Height = 4;
    shape.MinHeight = 1;
    shape.MinWidth = 1.5f;
    shape.Offset = 0.25f;
    shape.Position = 1;
    shape.Width = 8;
    const qint32 kinds[] = {SHAPE_KIND_LINE, SHAPE_KIND_RECT, SHAPE_KIND_ELLIPSE, SHAPE_KIND_ARC, SHAPE_KIND_PICTURE};
    for (qint32 kind : kinds) {
        auto e = MakeFullShapeElement(kind, shape.Elements.get());
        // This cast relies on MakeFullShapeElement having given the element a solid border. The
        // start cap is set here because that function fills the end cap, the join and the colour
        // but leaves the start cap alone.
        static_cast<TBorderSolidLineDef_ *>(e->Border.get())->LineStartCap = 2;
        if (auto *pic = dynamic_cast<TShapePictureElement_ *>(e.get())) {
            // MakeFullShapeElement stored only nine bytes with ImageKind 5. A complete PNG
            // replaces them so that the picture can be decoded, and the kind is set to match the
            // new bytes.
            pic->Data->SetBytes(TestPng());
            pic->ImageKind = IMAGE_KIND_PNG;
        }
        // Add takes over the element and leaves e empty, so all changes to it have to come before
        // this line.
        shape.Elements->Add(std::move(e));
    }
}

// At most one branch applies, chosen by the layer's class; a layer that matches none keeps its
// default values. The Pen of a lines layer goes on to FillPen, which tells the pen classes apart
// itself.
inline void FillAreaLayer(TAreaLayer_ &layer)
{
    if (auto *solid = dynamic_cast<TAreaSolidLayer_ *>(&layer)) {
        solid->Color = 0x7F102030u;
        solid->ColorEx = 1;
    } else if (auto *hatch = dynamic_cast<TAreaHatchLayer_ *>(&layer)) {
        hatch->Hatch->SetHatch(9);
        hatch->Hatch->BcgColor = 0x00FFFFFFu;
        hatch->Hatch->FrgColorEx = 3;
    } else if (auto *texture = dynamic_cast<TAreaTextureLayer_ *>(&layer)) {
        texture->Texture->SetBytes(TestPng());
        texture->Texture->Kind = IMAGE_KIND_PNG;
        // The size repeats the 4 x 2 pixels that TestPng makes by default.
        texture->Texture->SizeX = 4;
        texture->Texture->SizeY = 2;
        texture->Texture->BaseX = 0.5f;
        texture->Texture->Angle = 15;
        texture->Texture->WrapMode = 3;
    } else if (auto *lines = dynamic_cast<TAreaLinesLayer_ *>(&layer)) {
        lines->Angle = 45;
        lines->Distance = 2.5f;
        lines->Offset = -1;
        FillPen(*lines->Pen);
    }
}

// AddFullSymbols walks these two arrays to build its cells, so the order here is the order of the
// layers, and a new layer kind is covered only once it is listed.
constexpr qint32 AreaKinds[] = {AREA_LAYER_SOLID, AREA_LAYER_HATCH, AREA_LAYER_TEXTURE, AREA_LAYER_SOLIDLINES,
                                AREA_LAYER_DASHLINES};
constexpr qint32 LineKinds[] = {LINE_LAYER_SOLID,         LINE_LAYER_DASH,           LINE_LAYER_HATCH,
                                LINE_LAYER_HATCHDASH,     LINE_LAYER_COMPOUND_SOLID, LINE_LAYER_COMPOUND_DASH,
                                LINE_LAYER_HATCH_COMPOUND, LINE_LAYER_HATCH_DASH_COMPOUND, LINE_LAYER_SHAPE};

// Derives a distinct header from a small number: seed 3 gives the scales 3000 to 15000 and
// SizeType 3, seed 4 gives 4000 to 20000 and SizeType 0. The remainder keeps SizeType within 0 to
// 3, the values the XML reader accepts.
inline void FillHeader(TSymbolCell_ &cell, qint32 seed)
{
    cell.MinScale = 1000 * seed;
    cell.MaxScale = 5000 * seed;
    cell.SizeType = seed % 4;
}

// Adds a picture point symbol, a shape point symbol, a line symbol with every line layer kind and an area symbol
// with every area layer kind, with Ids from FirstId on. ForXml: only what the XML form keeps (a picture cell without
// shape elements, a shape cell without picture bytes, no Break).
inline void AddFullSymbols(TSymbolLibrary_ &lib, qint32 FirstId, bool ForXml = false)
{
    // AddNewSymbol reports the position of the new symbol here, and leaves it unwritten when the
    // Id is taken. The results are not checked, so the caller must pass a FirstId whose Ids are
    // free: 100 uses 100 and 101 in Points, 102 in Lines and 103 in Areas.
    qint32 index = 0;
    lib.Points->AddNewSymbol(QStringLiteral("Picture \u010d"), FirstId, index);
    TPointItem_ *picture = lib.Points->GetSymbol(index);
    // The two cells differ in picture width (3 and 4 pixels) and in header, so cells that change
    // places can be told apart.
    for (int i = 0; i < 2; ++i) {
        auto cell = picture->CreateCell();
        auto &pc = static_cast<TPointCell_ &>(*cell);
        FillHeader(pc, i + 1);
        pc.ImageType = POINT_IMAGE_PICTURE;
        pc.Kind = IMAGE_KIND_PNG;
        pc.Data->SetBytes(TestPng(3 + i, 3));
        pc.SizeX = 4;
        pc.SizeY = 3;
        pc.BaseX = 0.5f;
        pc.BaseY = -0.5f;
        if (!ForXml) FillShape(*pc.Shape);
        picture->Add(std::move(cell));
    }
    // Puts the draft flag on the second cell, so that it does not rest on the first one.
    picture->SetDraftCell(picture->GetCell(1));

    lib.Points->AddNewSymbol(QStringLiteral("Shape"), FirstId + 1, index);
    TPointItem_ *shaped = lib.Points->GetSymbol(index);
    {
        auto cell = shaped->CreateCell();
        auto &pc = static_cast<TPointCell_ &>(*cell);
        FillHeader(pc, 3);
        pc.ImageType = POINT_IMAGE_SHAPE;
        pc.Kind = IMAGE_KIND_BMP;
        // These bytes need not decode, because ImageType makes this cell draw its shape; they show
        // whether the binary forms keep an unused picture.
        if (!ForXml) pc.Data->SetBytes("not a picture");
        FillShape(*pc.Shape);
        if (!ForXml) pc.Shape->Break = 7;
        shaped->Add(std::move(cell));
    }

    lib.Lines->AddNewSymbol(QStringLiteral("Line"), FirstId + 2, index);
    TLineItem_ *line = lib.Lines->GetSymbol(index);
    {
        auto cell = line->CreateCell();
        auto &lc = static_cast<TLineCell_ &>(*cell);
        FillHeader(lc, 4);
        for (qint32 kind : LineKinds) {
            auto layer = CreateLineLayer(kind, lc.Layers.get());
            layer->Distance = -1.5f;
            layer->SegmentDraw = 1;
            // A layer may have no pen, hence the null test; the shape layer gets its values from
            // the branch below instead.
            if (TSimpleLineElement_ *pen = layer->GetPen()) FillPen(*pen);
            if (auto *shape = dynamic_cast<TShapeLineLayer_ *>(layer.get())) {
                FillShape(*shape->Shape);
                if (!ForXml) shape->Shape->Break = 2;
            }
            lc.Layers->Add(std::move(layer));
        }
        line->Add(std::move(cell));
    }

    lib.Areas->AddNewSymbol(QStringLiteral("Area"), FirstId + 3, index);
    TAreaItem_ *area = lib.Areas->GetSymbol(index);
    {
        auto cell = area->CreateCell();
        auto &ac = static_cast<TAreaCell_ &>(*cell);
        FillHeader(ac, 5);
        for (qint32 kind : AreaKinds) {
            auto layer = CreateAreaLayer(kind, ac.Layers.get());
            FillAreaLayer(*layer);
            ac.Layers->Add(std::move(layer));
        }
        area->Add(std::move(cell));
    }
}

} // namespace symlib
