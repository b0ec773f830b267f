// libFuzzer target of the own XML tokenizer and its text coding: any bytes must end with 0 or one of the
// tokenizer's error codes, at an offset inside the text, without a crash, a hang or a memory error.
#include "foundation/uXMLParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    for (quint8 options : {quint8(0), quint8(1)}) {
        TXMLParserEx parser;
        parser.Options = options;
        qsizetype chars = 0;
        parser.OnToken = [&chars, &text](TXMLParserEx &p, const QString &t, int, int) {
            chars += t.size();
            if (p.TokenStart < 0 || p.TokenStart > p.Pos || p.Pos > qint32(text.size()))
                std::abort();
        };
        const qint32 r = parser.Parse(text);
        if (r != 0 && (r < xpeTextOutsideRoot || r > xpeNoProgress))
            std::abort();
        if (r != 0 && (parser.ErrorPos < 0 || parser.ErrorPos > qsizetype(size)))
            std::abort();
        if (r == 0 && options == 0 && (parser.OpenTags != 0 || parser.ContentDepth != 0))
            std::abort();
    }
    const QString decoded = QString::fromUtf8(text);
    const QString refs = DecodeCharRefs(decoded);
    if (refs.size() > decoded.size())
        std::abort(); // a reference never grows
    (void)EncodeEntities(refs);
    return 0;
}
