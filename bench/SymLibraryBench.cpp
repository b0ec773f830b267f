// The symbol library: loading and saving a generated library of 5,000 symbols in the binary and the XML form
// (MB/s of the file), side by side with the floors on the same files (reading the binary file's bytes, a bare
// QXmlStreamReader pass, QXmlStreamWriter writing the same elements), the peak memory of an XML load in a fresh
// process, and drawing 1,000 cell previews of 64 x 64 pixels (previews/s).
#include "symbolmodel/uSymObjects8.h"
#include "symbolmodel/uSymRender.h"
#include "outside/uMRCoClasses.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>
#include <cstdio>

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
    // The file is the DOM document's writing of the same library, byte for byte (1) or not (0).
    QDomDocument document;
    Library().WriteToXMLDocument(document);
    QFile file(path);
    state.counters["same_bytes_as_dom"] = file.open(QIODevice::ReadOnly) && file.readAll() == document.toByteArray(1);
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

// References on the same files, so that the loads and saves above read as ratios in one run.

// Reading the binary file's bytes, nothing else: the floor of a binary load.
void BM_ReadBinaryBytes(benchmark::State &state)
{
    const QString path = PathOf("bench.sli");
    Library().SaveToFile(path);
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(file.readAll().constData());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_ReadBinaryBytes)->Unit(benchmark::kMillisecond);

// A bare QXmlStreamReader pass over every token and attribute of the XML file: the floor of an XML load.
void BM_XmlStreamReaderPass(benchmark::State &state)
{
    const QString path = PathOf("bench.xml");
    Library().SaveToXML(path);
    qint64 tokens = 0;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("open failed");
        const QByteArray bytes = file.readAll();
        QXmlStreamReader reader(bytes);
        tokens = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement)
                for (const QXmlStreamAttribute &a : reader.attributes())
                    benchmark::DoNotOptimize(a.value().data());
            ++tokens;
        }
        if (reader.hasError()) state.SkipWithError("not well-formed");
    }
    state.counters["tokens"] = double(tokens);
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_XmlStreamReaderPass)->Unit(benchmark::kMillisecond);

// The elements and attributes of the saved XML file, in document order, to be written again.
struct TXmlEvent {
    QString Name; // empty: the end of an element
    QXmlStreamAttributes Attributes;
    QString Text;
};

std::vector<TXmlEvent> &SavedElements()
{
    static std::vector<TXmlEvent> events = [] {
        std::vector<TXmlEvent> result;
        const QString path = PathOf("bench.xml");
        Library().SaveToXML(path);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QXmlStreamReader reader(&file);
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                result.push_back({reader.name().toString(), reader.attributes(), {}});
                break;
            case QXmlStreamReader::EndElement:
                result.push_back({});
                break;
            case QXmlStreamReader::Characters:
                if (!reader.isWhitespace()) result.push_back({QStringLiteral("#text"), {}, reader.text().toString()});
                break;
            default:
                break;
            }
        }
        return result;
    }();
    return events;
}

// QXmlStreamWriter writing the same elements, attributes and texts to a file: the floor of an XML save.
void BM_XmlStreamWriterSameElements(benchmark::State &state)
{
    const std::vector<TXmlEvent> &events = SavedElements();
    const QString path = PathOf("bench-writer.xml");
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) state.SkipWithError("open failed");
        QXmlStreamWriter writer(&file);
        writer.setAutoFormatting(true);
        writer.setAutoFormattingIndent(1);
        for (const TXmlEvent &e : events) {
            if (e.Name.isEmpty()) {
                writer.writeEndElement();
            } else if (e.Name == QLatin1String("#text")) {
                writer.writeCharacters(e.Text);
            } else {
                writer.writeStartElement(e.Name);
                writer.writeAttributes(e.Attributes);
            }
        }
        if (!file.commit()) state.SkipWithError("commit failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_XmlStreamWriterSameElements)->Unit(benchmark::kMillisecond);

// Peak memory of a load in a fresh process (this program started again to load the file, see main), beyond what
// that process held before the load; in MiB and as a multiple of the XML file's size. "binary" loads the binary
// file of the same library (about the size of the model itself), "dom" reads the XML file through a whole DOM
// document as a reference.
void PeakMemoryFreshProcess(benchmark::State &state, const char *mode)
{
    const QString xml = PathOf("bench.xml");
    Library().SaveToXML(xml);
    const QString binary = PathOf("bench.sli");
    Library().SaveToFile(binary);
    double mib = 0;
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MIREL_BENCH_PEAK"), QString::fromLatin1(mode));
        environment.insert(QStringLiteral("MIREL_BENCH_PEAK_FILE"), QLatin1String(mode) == QLatin1String("binary") ? binary : xml);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {});
        if (!process.waitForFinished(300000) || process.exitCode() != 0) {
            state.SkipWithError("the loading process failed");
            break;
        }
        mib = process.readAllStandardOutput().trimmed().toDouble() / 1024.0;
    }
    state.counters["peak_MiB"] = mib;
    state.counters["x_xml_file"] = mib * 1024 * 1024 / double(QFileInfo(xml).size());
}
void BM_XmlLoadPeakMemoryFreshProcess(benchmark::State &state) { PeakMemoryFreshProcess(state, "xml"); }
void BM_DomXmlLoadPeakMemoryFreshProcess(benchmark::State &state) { PeakMemoryFreshProcess(state, "dom"); }
void BM_BinaryLoadPeakMemoryFreshProcess(benchmark::State &state) { PeakMemoryFreshProcess(state, "binary"); }
BENCHMARK(BM_XmlLoadPeakMemoryFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DomXmlLoadPeakMemoryFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BinaryLoadPeakMemoryFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

// The XML file through a whole DOM document, as the reference the one-pass load is measured against.
void BM_LoadXMLThroughDom(benchmark::State &state)
{
    const QString path = PathOf("bench.xml");
    Library().SaveToXML(path);
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QDomDocument document;
        if (!document.setContent(file.readAll())) state.SkipWithError("not well-formed");
        NumberConverter = CoDataConvertMR::Create();
        TSymbolLibrary_ lib;
        if (lib.ReadFromXMLDocument(document) != S_OK) state.SkipWithError("load failed");
        NumberConverter = nullptr;
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_LoadXMLThroughDom)->Unit(benchmark::kMillisecond);

// The peak resident size of this process's memory so far, in KiB (VmHWM: unlike the resource usage's maximum, it
// begins anew with the program, not with the size of the process that started it).
long PeakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The child of PeakMemoryFreshProcess: loads the file, prints the growth of its peak resident size (KiB).
int LoadForPeakMemory(const QString &mode, const QString &path)
{
    const long before = PeakResidentKiB();
    TSymbolLibrary_ lib;
    if (mode == QLatin1String("dom")) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QDomDocument document;
        if (!document.setContent(file.readAll())) return 1;
        NumberConverter = CoDataConvertMR::Create();
        if (lib.ReadFromXMLDocument(document) != S_OK) return 1;
        NumberConverter = nullptr;
    } else if (lib.Load(path) != S_OK) {
        return 1;
    }
    std::printf("%ld\n", PeakResidentKiB() - before);
    return 0;
}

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
    if (!qEnvironmentVariableIsEmpty("MIREL_BENCH_PEAK"))
        return LoadForPeakMemory(qEnvironmentVariable("MIREL_BENCH_PEAK"), qEnvironmentVariable("MIREL_BENCH_PEAK_FILE"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
