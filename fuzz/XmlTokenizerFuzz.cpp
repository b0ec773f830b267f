// The own XML tokenizer and its text coding: any bytes must end with 0 or one of the tokenizer's error codes, at an
// offset inside the text, without a crash, a hang or a memory error.
#include "foundation/uXMLParser.h"
#include "fuzz/uFuzzTarget.h"

namespace xmltokenizer_fuzz {

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    for (quint8 options : {quint8(0), quint8(1)}) {
        TXMLParserEx parser;
        parser.Options = options;
        parser.OnToken = [&Input](TXMLParserEx &p, const QString &, int, int) {
            FUZZ_CHECK(p.TokenStart >= 0 && p.TokenStart <= p.Pos && p.Pos <= qint32(Input.size()));
        };
        const qint32 r = parser.Parse(Input);
        FUZZ_CHECK(r == 0 || (r >= xpeTextOutsideRoot && r <= xpeNoProgress));
        FUZZ_CHECK(r == 0 || (parser.ErrorPos >= 0 && parser.ErrorPos <= Input.size()));
        FUZZ_CHECK(r != 0 || options != 0 || (parser.OpenTags == 0 && parser.ContentDepth == 0));
    }
    const QString decoded = QString::fromUtf8(Input);
    const QString refs = DecodeCharRefs(decoded);
    FUZZ_CHECK(refs.size() <= decoded.size()); // a reference never grows
    (void)EncodeEntities(refs);
}

} // namespace xmltokenizer_fuzz

extern const TFuzzTarget FuzzXmlTokenizer{"xmltokenizer", xmltokenizer_fuzz::Setup, xmltokenizer_fuzz::Run};
