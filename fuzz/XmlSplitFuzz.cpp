// The one-pass reader of large files: any bytes read with the light sections taken straight from the bytes, in one
// piece and cut into pieces read side by side, must give what the stream reader gives (the same refusal, or the same
// DOM part and light trees); a whole text read into one light tree likewise.
#include "foundation/uXmlNodes.h"
#include "fuzz/uFuzzTarget.h"

#include <QBuffer>
#include <QTextStream>

namespace xmlsplit_fuzz {

void Setup() {}

// The same element, attribute for attribute and text for text, with the same children.
bool SameTree(const TXmlNode &A, const TXmlNode &B)
{
    if (A.isNull() || B.isNull())
        return A.isNull() == B.isNull();
    if (A.nodeName() != B.nodeName() || A.attributes() != B.attributes() || A.text(false) != B.text(false))
        return false;
    TXmlNode a = A.firstChild(), b = B.firstChild();
    for (; !a.isNull() && !b.isNull(); a = a.nextSibling(), b = b.nextSibling())
        if (!SameTree(a, b))
            return false;
    return a.isNull() && b.isNull();
}

struct TRead {
    bool Ok = false;
    QString Dom;
    TXmlSplitDocument Split;
};

void Read(const QByteArray &Input, bool FromBytes, TXmlSectionPieces Pieces, TRead &Out)
{
    const TXmlSectionPieces before = XmlSectionPieces;
    XmlSplitFromBytes = FromBytes;
    XmlSectionPieces = Pieces;
    Out.Ok = ReadXmlSplit(Input, {QStringLiteral("A"), QStringLiteral("B")}, Out.Split);
    XmlSplitFromBytes = true;
    XmlSectionPieces = before;
    QTextStream text(&Out.Dom);
    Out.Split.Dom.save(text, 0);
}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 16)
        return;
    TRead stream, whole, pieces;
    Read(Input, false, {}, stream);
    Read(Input, true, {1, 1}, whole);
    // Pieces of any size down to a byte, and two to eight of them.
    const int seed = Input.isEmpty() ? 0 : quint8(Input.back());
    Read(Input, true, {1 + seed % 16, 2 + seed % 7}, pieces);
    for (const TRead *other : {&whole, &pieces}) {
        FUZZ_CHECK(other->Ok == stream.Ok);
        FUZZ_CHECK(other->Dom == stream.Dom);
        FUZZ_CHECK(other->Split.Light.size() == stream.Split.Light.size());
        for (size_t i = 0; i < stream.Split.Light.size(); ++i)
            FUZZ_CHECK(SameTree(other->Split.Light[i]->DocumentElement(), stream.Split.Light[i]->DocumentElement()));
    }
    TXmlDocument fromBytes, fromStream;
    QBuffer buffer;
    buffer.setData(Input);
    buffer.open(QIODevice::ReadOnly);
    const bool read = fromStream.Parse(&buffer, Input.size());
    FUZZ_CHECK(fromBytes.Parse(Input) == read);
    FUZZ_CHECK(!read || SameTree(fromBytes.DocumentElement(), fromStream.DocumentElement()));
}

} // namespace xmlsplit_fuzz

extern const TFuzzTarget FuzzXmlSplit{"xmlsplit", xmlsplit_fuzz::Setup, xmlsplit_fuzz::Run};
