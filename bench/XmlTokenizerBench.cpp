// The own XML tokenizer over a generated 10 MB document: tokenizing alone, and with a handler that takes every
// token's text (the node tree's use). The goal is at least 100 MB/s on one core.
#include "foundation/uXMLParser.h"

#include <benchmark/benchmark.h>

namespace {

// A document of about the given size: nested elements with attributes, texts with line breaks and runs of
// blanks, comments, CDATA sections, and some 8-bit characters.
QByteArray GenerateDocument(qsizetype size)
{
    QByteArray doc;
    doc.reserve(size + 4096);
    doc += "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<!DOCTYPE Project>\r\n<Project Version=\"2\">\r\n";
    int n = 0;
    while (doc.size() < size) {
        ++n;
        doc += "  <Layer Name=\"Roads ";
        doc += QByteArray::number(n);
        doc += "\" Visible=\"1\" MinScale=\"0\" MaxScale=\"250000\" Caption='Silnice \xE8\x9A'>\r\n";
        doc += "    <Symbol dtv=\"3\" Value=\"";
        doc += QByteArray::number(n % 977);
        doc += "\"/>\r\n    <Width dtv=\"5\" Value=\"0.35\"/>\r\n";
        doc += "    <Description>Main roads of the district,  with\r\n      their   classes</Description>\r\n";
        if (n % 8 == 0)
            doc += "    <!-- imported from the old project -->\r\n";
        if (n % 16 == 0)
            doc += "    <Filter><![CDATA[CLASS < 3 AND NAME <> '']]></Filter>\r\n";
        doc += "  </Layer>\r\n";
    }
    doc += "</Project>\r\n";
    return doc;
}

const QByteArray &Document()
{
    static const QByteArray doc = GenerateDocument(10 * 1024 * 1024);
    return doc;
}

void BM_TokenizeOnly(benchmark::State &state)
{
    const QByteArray &doc = Document();
    for (auto _ : state) {
        TXMLParserEx parser;
        const qint32 r = parser.Parse(doc);
        if (r != 0)
            state.SkipWithError("parse error");
        benchmark::DoNotOptimize(parser.ElementCount);
    }
    state.SetBytesProcessed(state.iterations() * doc.size());
}
BENCHMARK(BM_TokenizeOnly)->Unit(benchmark::kMillisecond);

void BM_TokenizeWithTexts(benchmark::State &state)
{
    const QByteArray &doc = Document();
    qint64 tokens = 0;
    for (auto _ : state) {
        TXMLParserEx parser;
        qsizetype chars = 0;
        parser.OnToken = [&](TXMLParserEx &, const QString &text, int, int) {
            ++tokens;
            chars += text.size();
        };
        if (parser.Parse(doc) != 0)
            state.SkipWithError("parse error");
        benchmark::DoNotOptimize(chars);
    }
    state.SetBytesProcessed(state.iterations() * doc.size());
    state.counters["tokens"] = benchmark::Counter(double(tokens) / double(state.iterations()));
}
BENCHMARK(BM_TokenizeWithTexts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
