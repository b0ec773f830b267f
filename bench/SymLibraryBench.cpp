// The symbol library: loading and saving a generated library of 5,000 symbols in the binary and the XML form
// (MB/s of the file), and drawing 1,000 cell previews of 64 x 64 pixels (previews/s).
#include "symbolmodel/uSymObjects8.h"
#include "symbolmodel/uSymRender.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QByteArray SmallPng()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixelColor(x, y, QColor(x * 16, y * 16, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void AddShapeElements(TShapeDef_ &shape, int n)
{
    for (int i = 0; i < 4; ++i) {
        const qint32 kinds[] = {SHAPE_KIND_LINE, SHAPE_KIND_RECT, SHAPE_KIND_ELLIPSE, SHAPE_KIND_ARC};
        auto e = CreateShapeElement(kinds[(n + i) % 4], shape.Elements.get());
        e->SetSolidBorder(0xFF000000u | quint32(n * 7919), 0.3f);
        e->SetSolidFill(0xFF000000u | quint32(n * 104729));
        if (auto *line = dynamic_cast<TShapeLineElement_ *>(e.get())) {
            line->Closed = n % 2 == 0;
            for (int v = 0; v < 6; ++v)
                line->SetVertex(v, {float(v) - 2.5f, float((v * 3) % 5) - 2.0f});
        } else if (auto *rect = dynamic_cast<TShapeRectElement_ *>(e.get())) {
            rect->Width = 3;
            rect->Height = 2;
            rect->RotateAngle = float(n % 90);
        } else if (auto *ell = dynamic_cast<TShapeEllipseElement_ *>(e.get())) {
            ell->Width = 4;
            ell->Height = 3;
            ell->Closed = n % 3 != 0;
        } else if (auto *arc = dynamic_cast<TShapeArcElement_ *>(e.get())) {
            arc->Width = 4;
            arc->Height = 4;
        }
        shape.Elements->Add(std::move(e));
    }
}

// 2,000 point symbols (pictures and shapes), 2,000 line symbols and 1,000 area symbols, each with one or two cells.
std::unique_ptr<TSymbolLibrary_> GenerateLibrary()
{
    auto lib = std::make_unique<TSymbolLibrary_>();
    const QByteArray png = SmallPng();
    qint32 index = 0;
    for (int n = 0; n < 2000; ++n) {
        lib->Points->AddNewSymbol(QStringLiteral("Point symbol %1").arg(n), -1, index);
        TPointItem_ *symbol = lib->Points->GetSymbol(index);
        for (int k = 0; k < 1 + n % 2; ++k) {
            auto cell = symbol->CreateCell();
            auto &pc = static_cast<TPointCell_ &>(*cell);
            pc.MinScale = k * 10000;
            pc.SizeX = pc.SizeY = 5;
            if (n % 4 == 0) {
                pc.ImageType = POINT_IMAGE_PICTURE;
                pc.Kind = IMAGE_KIND_PNG;
                pc.Data->SetBytes(png);
            } else {
                pc.ImageType = POINT_IMAGE_SHAPE;
                AddShapeElements(*pc.Shape, n + k);
            }
            symbol->Add(std::move(cell));
        }
    }
    const qint32 lineKinds[] = {LINE_LAYER_SOLID, LINE_LAYER_DASH, LINE_LAYER_HATCH, LINE_LAYER_COMPOUND_SOLID,
                                LINE_LAYER_COMPOUND_DASH, LINE_LAYER_SHAPE};
    for (int n = 0; n < 2000; ++n) {
        lib->Lines->AddNewSymbol(QStringLiteral("Line symbol %1").arg(n), -1, index);
        TLineItem_ *symbol = lib->Lines->GetSymbol(index);
        auto cell = symbol->CreateCell();
        auto &lc = static_cast<TLineCell_ &>(*cell);
        for (int k = 0; k < 3; ++k) {
            auto layer = CreateLineLayer(lineKinds[(n + k) % 6], lc.Layers.get());
            layer->Distance = float(k - 1) * 1.5f;
            if (auto *solid = dynamic_cast<TSolidLineElement_ *>(layer->GetPen())) {
                solid->Width = 0.5f + float(k) * 0.4f;
                solid->Color = 0xFF000000u | quint32(n * 65537);
            }
            if (auto *hatch = dynamic_cast<THatchLineElement_ *>(layer->GetPen())) hatch->Width = 1.5f;
            if (auto *dash = dynamic_cast<TCustomDashLineElement_ *>(layer->GetPen())) dash->Dash = {3, 1.5f};
            if (auto *c = dynamic_cast<TCompoundLineElement_ *>(layer->GetPen())) c->Compound = {0, 0.3f, 0.7f, 1};
            if (auto *c = dynamic_cast<TCompoundDashLineElement_ *>(layer->GetPen())) c->Compound = {0, 0.4f, 0.6f, 1};
            if (auto *shape = dynamic_cast<TShapeLineLayer_ *>(layer.get())) AddShapeElements(*shape->Shape, n);
            lc.Layers->Add(std::move(layer));
        }
        symbol->Add(std::move(cell));
    }
    const qint32 areaKinds[] = {AREA_LAYER_SOLID, AREA_LAYER_HATCH, AREA_LAYER_SOLIDLINES, AREA_LAYER_DASHLINES,
                                AREA_LAYER_TEXTURE};
    for (int n = 0; n < 1000; ++n) {
        lib->Areas->AddNewSymbol(QStringLiteral("Area symbol %1").arg(n), -1, index);
        TAreaItem_ *symbol = lib->Areas->GetSymbol(index);
        auto cell = symbol->CreateCell();
        auto &ac = static_cast<TAreaCell_ &>(*cell);
        for (int k = 0; k < 2; ++k) {
            auto layer = CreateAreaLayer(areaKinds[(n + k * 2) % 5], ac.Layers.get());
            if (auto *solid = dynamic_cast<TAreaSolidLayer_ *>(layer.get())) solid->Color = 0xFF000000u | quint32(n);
            if (auto *hatch = dynamic_cast<TAreaHatchLayer_ *>(layer.get())) hatch->Hatch->SetHatch(n % 53);
            if (auto *lines = dynamic_cast<TAreaLinesLayer_ *>(layer.get())) {
                lines->Angle = float((n * 15) % 180);
                lines->Distance = 2;
                lines->Pen->Width = 0.3f;
                if (auto *dash = dynamic_cast<TCustomDashLineElement_ *>(lines->Pen.get())) dash->Dash = {2, 1};
            }
            if (auto *texture = dynamic_cast<TAreaTextureLayer_ *>(layer.get())) {
                texture->Texture->SetBytes(png);
                texture->Texture->Kind = IMAGE_KIND_PNG;
                texture->Texture->SizeX = 4;
                texture->Texture->SizeY = 4;
            }
            ac.Layers->Add(std::move(layer));
        }
        symbol->Add(std::move(cell));
    }
    return lib;
}

TSymbolLibrary_ &Library()
{
    static std::unique_ptr<TSymbolLibrary_> lib = GenerateLibrary();
    return *lib;
}

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString PathOf(const char *Name)
{
    return Folder().filePath(QString::fromLatin1(Name));
}

void BM_SaveBinary(benchmark::State &state)
{
    const QString path = PathOf("bench.sli");
    for (auto _ : state)
        if (Library().SaveToFile(path) != S_OK) state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond);

void BM_LoadBinary(benchmark::State &state)
{
    const QString path = PathOf("bench.sli");
    Library().SaveToFile(path);
    for (auto _ : state) {
        TSymbolLibrary_ lib;
        if (lib.LoadFromFile(path) != S_OK) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);

void BM_SaveXML(benchmark::State &state)
{
    const QString path = PathOf("bench.xml");
    for (auto _ : state)
        if (Library().SaveToXML(path) != S_OK) state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_SaveXML)->Unit(benchmark::kMillisecond);

void BM_LoadXML(benchmark::State &state)
{
    const QString path = PathOf("bench.xml");
    Library().SaveToXML(path);
    for (auto _ : state) {
        TSymbolLibrary_ lib;
        if (lib.LoadFromXML(path) != S_OK) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_LoadXML)->Unit(benchmark::kMillisecond);

// 1,000 previews per iteration: 400 point, 400 line and 200 area cells, 64 x 64 at 96 dpi, zoom 400 %.
void BM_RenderPreviews(benchmark::State &state)
{
    TSymbolLibrary_ &lib = Library();
    std::vector<const TSymbolCell_ *> cells;
    for (int i = 0; i < 400; ++i) cells.push_back(lib.Points->GetSymbol(i)->GetCell(0));
    for (int i = 0; i < 400; ++i) cells.push_back(lib.Lines->GetSymbol(i)->GetCell(0));
    for (int i = 0; i < 200; ++i) cells.push_back(lib.Areas->GetSymbol(i)->GetCell(0));
    for (auto _ : state)
        for (const TSymbolCell_ *cell : cells) {
            const QImage image = RenderCellPreview(*cell, QSize(64, 64), 400, 0, 0xFFFFFFFFu);
            benchmark::DoNotOptimize(image.constBits());
        }
    state.SetItemsProcessed(state.iterations() * qint64(cells.size()));
}
BENCHMARK(BM_RenderPreviews)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
