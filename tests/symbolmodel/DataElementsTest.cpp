// Data and texture elements: picture bytes in the three forms, files, the cached stream and picture sizes.
#include "SymTestUtil.h"

#include <QImage>
#include <QTemporaryDir>

namespace {
// Encodes a plain red picture of the given size as PNG in memory, so that the size tests need no
// picture file of their own.
QByteArray PngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into "bytes", which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to choose one from.
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives the fields values that tell them apart in the written bytes, so that two swapped fields
// would show. SizeY and Kind are both 5, but one is written as a float and the other as an
// integer.
void FillTexture(TTextureElement_ &t)
{
    t.SetBytes(QByteArray("\x01\x02\x03", 3));
    t.Angle = 30;
    t.BaseX = 1;
    t.BaseY = 2;
    t.SizeX = 10;
    t.SizeY = 5;
    t.Kind = 5;
    t.WrapMode = 3;
}
} // namespace

class DataElements : public SymModelTest { };

TEST_F(DataElements, BinaryPayloads)
{
    TDataElement_ data;
    data.SetBytes("xyz");
    // A four-byte length comes before the bytes, so "xyz" takes 4 + 3 = 7 bytes, the value GetSize
    // gives below.
    EXPECT_EQ(FileBytes(data), B().U(3).Bytes("xyz").data());
    EXPECT_EQ(ComBytes(data), FileBytes(data));
    EXPECT_EQ(data.GetSize(), 7u);

    TTextureElement_ texture;
    FillTexture(texture);
    // Length 4, three bytes, five floats and two integers: 4 + 3 + 20 + 8 = 35 bytes, the same in
    // both binary forms.
    const QByteArray expected = B().U(3).Hex("010203").F(30).F(1).F(2).F(10).F(5).I(5).I(3);
    EXPECT_EQ(FileBytes(texture), expected);
    EXPECT_EQ(ComBytes(texture), expected);
    EXPECT_EQ(texture.GetSize(), 35u);

    for (bool com : {false, true}) {
        TTextureElement_ back;
        EXPECT_EQ(com ? ReadComBytes(back, expected) : ReadFileBytes(back, expected), S_OK);
        EXPECT_EQ(FileBytes(back), expected) << com;
        TDataElement_ empty;
        TDataElement_ emptyBack;
        // The block holds "old" before it reads a length of 0, so an empty result shows that the
        // read replaced the bytes instead of leaving them.
        emptyBack.SetBytes("old");
        EXPECT_EQ(FileBytes(empty), B().U(0).data());
        EXPECT_EQ(com ? ReadComBytes(emptyBack, B().U(0)) : ReadFileBytes(emptyBack, B().U(0)), S_OK);
        EXPECT_EQ(emptyBack.Length(), 0u);
    }
}

TEST_F(DataElements, XmlHexText)
{
    TDataElement_ data;
    // The explicit length is needed because the first byte is zero; without it the text would end
    // there and the array would be empty.
    data.SetBytes(QByteArray("\x00\xAB\x10", 3));
    TXmlDoc out;
    QDomElement node = data.WriteToXML(out.Root);
    ASSERT_FALSE(node.isNull());
    EXPECT_EQ(node.nodeName(), QStringLiteral("Data"));
    EXPECT_EQ(node.text(), QStringLiteral("00AB10"));
    EXPECT_EQ(node.attribute("Length"), "3");
    TDataElement_ back;
    EXPECT_EQ(back.ReadFromXML(node), S_OK);
    EXPECT_EQ(back.Bytes(), data.Bytes());

    QDomDocument doc;
    // Length counts bytes and the text has two hex digits for each, so a Length of 3 needs six
    // digits and "00AB1" fails with five. White space around the digits and lower case are
    // accepted. "-1AB10" does have six characters, so it has to fail on the sign and not on the
    // count. A Length that is missing, is not a number or does not match the text is an error.
    struct TCase {
        const char *Xml;
        HRESULT Result;
        QByteArray Bytes;
    } cases[] = {
        {"<Data Length=\"3\">00AB1</Data>", E_UNEXPECTED, {}},
        {"<Data Length=\"3\">\n  00ab10 \n</Data>", S_OK, QByteArray("\x00\xAB\x10", 3)},
        {"<Data Length=\"3\">00AB1G</Data>", E_UNEXPECTED, {}},
        {"<Data Length=\"3\">-1AB10</Data>", E_UNEXPECTED, {}},
        {"<Data>00AB10</Data>", E_UNEXPECTED, {}},
        {"<Data Length=\"0\"></Data>", S_OK, {}},
        {"<Data Length=\"0\">00</Data>", E_UNEXPECTED, {}},
        {"<Data Length=\"three\">00AB10</Data>", E_UNEXPECTED, {}},
        {"<Data Length=\"4294967295\">00</Data>", E_UNEXPECTED, {}},
        {"<Data Length=\"2\">00AB10</Data>", E_UNEXPECTED, {}},
    };
    for (const auto &c : cases) {
        TDataElement_ d;
        // Starting from "old" makes an emptied block visible when the read fails, in contrast to
        // the binary read, which keeps the old bytes when the length is too large.
        d.SetBytes("old");
        EXPECT_EQ(d.ReadFromXML(TXmlDoc::Parse(doc, QString::fromLatin1(c.Xml))), c.Result) << c.Xml;
        EXPECT_EQ(d.Bytes(), c.Bytes) << c.Xml << ": a failed read leaves the block empty";
    }

    // An empty block is written with Length 0 and reads back as empty.
    TDataElement_ empty;
    node = empty.WriteToXML(out.Root);
    EXPECT_EQ(node.attribute("Length"), "0");
    EXPECT_EQ(node.text(), QString());
    EXPECT_EQ(back.ReadFromXML(node), S_OK);
    EXPECT_TRUE(back.Bytes().isEmpty());

    // The converter is a global, so the checks that need numbers converted have to come before
    // this line.
    NumberConverter = nullptr;
    TDataElement_ kept;
    kept.SetBytes("keep");
    // The XML itself is well formed, with one byte for Length 1, so the missing converter is the
    // only reason to fail. It is noticed before the block is cleared, which is why "keep" survives
    // here although the failed reads above left an empty block.
    EXPECT_EQ(kept.ReadFromXML(TXmlDoc::Parse(doc, "<Data Length=\"1\">00</Data>")), SYM_E_NO_CONVERTER);
    EXPECT_EQ(kept.Bytes(), "keep");
}

TEST_F(DataElements, TextureXml)
{
    TTextureElement_ texture;
    FillTexture(texture);
    // 0.1 has no exact float value. The nearest float, written with 15 significant digits, is the
    // 0.100000001490116 expected below, and reading that text back must give the same four bytes.
    texture.BaseX = 0.1f;
    TXmlDoc out;
    QDomElement node = texture.WriteToXML(out.Root);
    ASSERT_FALSE(node.isNull());
    EXPECT_EQ(node.nodeName(), QStringLiteral("Texture"));
    EXPECT_EQ(AttributeNames(node), (QStringList {"Angle", "BaseX", "BaseY", "Kind", "SizeX", "SizeY", "WrapMode"}));
    EXPECT_EQ(node.attribute("BaseX"), "0.100000001490116");
    EXPECT_EQ(node.firstChildElement().nodeName(), QStringLiteral("Data"));
    EXPECT_EQ(node.firstChildElement().text(), QStringLiteral("010203"));
    TTextureElement_ back;
    EXPECT_EQ(back.ReadFromXML(node), S_OK);
    EXPECT_EQ(FileBytes(back), FileBytes(texture));

    QDomDocument doc;
    TTextureElement_ kept;
    // A value away from the default shows whether the reads below touched the field.
    kept.Angle = 12;
    EXPECT_EQ(kept.ReadFromXML(TXmlDoc::Parse(doc, "<Texture Angle=\"5\"/>")), E_UNEXPECTED);
    EXPECT_EQ(kept.Angle, 12) << "without \"Data\" nothing else is read";
    // Shows the three outcomes for an attribute: "steep" does not convert, so Angle keeps its 12;
    // SizeX and Kind convert and are taken over; BaseY is absent and reads as 0.
    EXPECT_EQ(kept.ReadFromXML(TXmlDoc::Parse(doc,
                                              "<Texture Angle=\"steep\" SizeX=\"4\" Kind=\"6\">"
                                              "<Data Length=\"1\">FF</Data></Texture>")),
              S_OK);
    EXPECT_EQ(kept.Angle, 12);
    EXPECT_EQ(kept.SizeX, 4);
    EXPECT_EQ(kept.Kind, 6);
    EXPECT_EQ(kept.BaseY, 0) << "missing attributes read their default";
    // Length 2 does not match the single byte FF. The damaged "Data" stops the read before the
    // attributes, so the valid Angle of 5 is not taken over.
    EXPECT_EQ(kept.ReadFromXML(TXmlDoc::Parse(doc, "<Texture Angle=\"5\"><Data Length=\"2\">FF</Data></Texture>")),
              E_UNEXPECTED);
    EXPECT_EQ(kept.Angle, 12);
}

TEST_F(DataElements, AssignScaleAndNames)
{
    TTextureElement_ texture;
    FillTexture(texture);
    TTextureElement_ copy;
    copy.Assign(texture);
    EXPECT_EQ(FileBytes(copy), FileBytes(texture));
    // Changing the copy's bytes must leave the source alone, so Assign may not tie the two blocks
    // together.
    copy.SetBytes("new");
    EXPECT_EQ(texture.Bytes(), QByteArray("\x01\x02\x03", 3));

    // Only the base point and the size are lengths and double, as in BaseY 2 to 4 and SizeX 10 to
    // 20; the angle stays at 30.
    texture.Scale(2);
    EXPECT_EQ(texture.BaseX, 2);
    EXPECT_EQ(texture.BaseY, 4);
    EXPECT_EQ(texture.SizeX, 20);
    EXPECT_EQ(texture.SizeY, 10);
    EXPECT_EQ(texture.Angle, 30);

    // Indexed by kind, with 0 and 8 as the neighbours just outside the known range 1 to 7. The
    // loop below includes 8, so the table needs its nine entries.
    const char *names[] = {"???", "WMF", "EMF", "BMP", "JPG", "PNG", "GIF", "VXS", "???"};
    for (int kind = 0; kind <= 8; ++kind) {
        texture.Kind = kind;
        EXPECT_EQ(texture.GetKindName(), QLatin1String(names[kind]));
    }
}

TEST_F(DataElements, CachedStreamFollowsTheBytes)
{
    TDataElement_ data;
    data.SetBytes("abc");
    ComPtr<IStream> first = data.GetStream();
    ASSERT_TRUE(first);
    char c = 0;
    // Reading one byte moves the position to 1, so the 0 found further down can only come from the
    // rewind in the second GetStream call.
    first->Read(&c, 1, nullptr);
    ComPtr<IStream> again = data.GetStream();
    EXPECT_EQ(again.get(), first.get());
    // Seeking by 0 from the current position moves nothing and just reports where the stream
    // stands; starting at 99 shows that the value was really written.
    quint64 pos = 99;
    again->Seek(0, STREAM_SEEK_CUR, &pos);
    EXPECT_EQ(pos, 0u) << "every call rewinds the stream";
    EXPECT_EQ(ReadWholeStream(again.get()), "abc");

    TDataElement_ other;
    other.SetBytes("xy");
    // Four ways to change the bytes, run in order on the same block, which holds "def", "xy",
    // nothing and "z" in turn. Each has to give up the cached stream.
    const std::function<void()> changes[] = {
        [&] { data.SetBytes("def"); },
        [&] { data.Assign(other); },
        [&] { data.Clear(); },
        [&] { ReadFileBytes(data, B().U(1).Bytes("z")); },
    };
    for (const auto &change : changes) {
        // Holding this reference keeps the old stream alive, so a new one cannot be created at the
        // same address and the pointer comparison below means something.
        ComPtr<IStream> before = data.GetStream();
        change();
        ComPtr<IStream> after = data.GetStream();
        EXPECT_NE(after.get(), before.get());
        EXPECT_EQ(ReadWholeStream(after.get()), data.Bytes());
    }
    EXPECT_EQ(ReadWholeStream(first.get()), "abc") << "a reference handed out keeps its stream";
}

TEST_F(DataElements, FilesAndPictureSizes)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("logo.png"));
    TTextureElement_ texture;
    texture.SetBytes("keep");
    // The file is saved only further down, so at this point it does not exist, and the failed load
    // must leave the bytes as they were.
    EXPECT_EQ(texture.LoadFromFile(name), SYM_E_FILE_NOT_FOUND);
    EXPECT_EQ(texture.Bytes(), "keep");

    const QByteArray png = PngBytes(7, 3);
    TDataElement_ source;
    source.SetBytes(png);
    EXPECT_EQ(source.SaveToFile(name), S_OK);
    EXPECT_EQ(texture.LoadFromFile(name), S_OK);
    EXPECT_EQ(texture.Bytes(), png);
    // Saving does not create the missing folders; it reports an error.
    EXPECT_EQ(source.SaveToFile(dir.filePath(QStringLiteral("missing/folder/x.png"))), E_UNEXPECTED);

    // Neither -1 is a possible result, so the 7 and 3 below must have been set by GetPictureSize.
    qint32 w = -1, h = -1;
    texture.Kind = ImageKindFromFileName(name);
    texture.GetPictureSize(w, h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 3);
    texture.Kind = 3; // the kind names the format; the bytes are decoded whatever they are
    texture.GetPictureSize(w, h);
    EXPECT_EQ(w, 7);
    texture.Kind = 2; // metafiles are kept as bytes and measure 0 x 0
    texture.GetPictureSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    texture.Kind = 5;
    texture.SetBytes("not a picture");
    texture.GetPictureSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    texture.Clear();
    texture.GetPictureSize(w, h);
    EXPECT_EQ(w, 0);
}
