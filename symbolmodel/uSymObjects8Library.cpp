#include "symbolmodel/uSymObjects8Library.h"

#include "foundation/uDOMUtils.h"
#include "outside/uMRCoClasses.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

const QString SymLibraryMagic = QStringLiteral("MRSYMLIB");

namespace {

// Files up to this size are read into memory in one go and parsed there; larger ones are read from the file.
constexpr qint64 InMemoryLimit = qint64(256) << 20;

// A binary stream that passes everything to another one and remembers whether any read failed. The readers of
// symbols, cells and layers drop a record that fails and go on; the library needs to know that it happened,
// because a dropped record means a damaged file.
class TWatchedStream : public TSymStream {
public:
    explicit TWatchedStream(TSymStream &Inner)
        : FInner(Inner)
    {
    }
    bool Failed() const { return FFailed; }

    bool IsIStream() const override { return FInner.IsIStream(); }
    bool ReadBoolean() override
    {
        return Watch([&] { return FInner.ReadBoolean(); });
    }
    qint32 ReadInteger() override
    {
        return Watch([&] { return FInner.ReadInteger(); });
    }
    quint32 ReadCardinal() override
    {
        return Watch([&] { return FInner.ReadCardinal(); });
    }
    float ReadSingle() override
    {
        return Watch([&] { return FInner.ReadSingle(); });
    }
    QString ReadString() override
    {
        return Watch([&] { return FInner.ReadString(); });
    }
    QByteArray ReadBytes(quint32 Count) override
    {
        return Watch([&] { return FInner.ReadBytes(Count); });
    }
    void Skip(quint32 Count) override
    {
        Watch([&] {
            FInner.Skip(Count);
            return 0;
        });
    }
    quint64 Remaining() override
    {
        return Watch([&] { return FInner.Remaining(); });
    }
    qint32 ReadCount(quint32 ItemSize) override
    {
        return Watch([&] { return FInner.ReadCount(ItemSize); });
    }
    void WriteBoolean(bool Value) override { FInner.WriteBoolean(Value); }
    void WriteInteger(qint32 Value) override { FInner.WriteInteger(Value); }
    void WriteCardinal(quint32 Value) override { FInner.WriteCardinal(Value); }
    void WriteSingle(float Value) override { FInner.WriteSingle(Value); }
    void WriteString(const QString &Value) override { FInner.WriteString(Value); }
    void WriteBytes(const QByteArray &Value) override { FInner.WriteBytes(Value); }

private:
    template<class F> auto Watch(F &&Read) -> decltype(Read())
    {
        try {
            return Read();
        } catch (...) {
            FFailed = true;
            throw;
        }
    }

    TSymStream &FInner;
    bool FFailed = false;
};

bool IsLoadFailure(HRESULT Result)
{
    return Result != S_OK && Result != SYM_E_DUPLICATE_ID;
}

// Combines the result of one more list into the load's result: a failure wins, a duplicate Id is remembered.
HRESULT Combine(HRESULT Result, HRESULT List)
{
    if (IsLoadFailure(Result)) return Result;
    if (IsLoadFailure(List)) return List;
    return List == SYM_E_DUPLICATE_ID ? List : Result;
}

// Writes Bytes to FileName through a temporary file that replaces the old one only when everything was written.
bool WriteWholeFile(const QString &FileName, const QByteArray &Bytes)
{
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // flush() tells a short write (a full disk, a file size limit) that commit() would let pass.
    if (file.write(Bytes) != Bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Holds the number converter for one XML load and releases it at the end, whatever happens.
struct TConverterScope {
    TConverterScope()
    {
        NumberConverter = nullptr;
        try {
            NumberConverter = CoDataConvertMR::Create();
        } catch (...) {
            NumberConverter = nullptr;
        }
    }
    ~TConverterScope() { NumberConverter = nullptr; }
    bool Ready() const { return bool(NumberConverter); }
};

// The lists of a library element, from either kind of node.
HRESULT ReadLibraryXML(TSymbolLibrary_ &Library, const TXmlNode &Root)
{
    if (Root.isNull()) return E_UNEXPECTED;
    TSymbolList_ *lists[] = {Library.Points.get(), Library.Lines.get(), Library.Areas.get()};
    HRESULT result = S_OK;
    for (TSymbolList_ *list : lists) {
        const TXmlNode node = FindChildNode(Root, list->XMLName());
        // Elements that do not read are dropped by their containers; the load goes on. A number that two symbols
        // carry keeps both and is told as the binary reader tells it.
        if (!node.isNull() && list->ReadFromXML(node) == SYM_E_DUPLICATE_ID) result = SYM_E_DUPLICATE_ID;
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

TSymbolLibrary_::TSymbolLibrary_()
    : Areas(std::make_unique<TAreaList_>())
    , Lines(std::make_unique<TLineList_>())
    , Points(std::make_unique<TPointList_>())
{
}

TSymbolLibrary_::~TSymbolLibrary_()
{
    Clear();
}

void TSymbolLibrary_::Clear()
{
    Areas->Clear();
    Lines->Clear();
    Points->Clear();
}

bool TSymbolLibrary_::IsEmpty() const
{
    return Areas->Count() == 0 && Lines->Count() == 0 && Points->Count() == 0;
}

bool TSymbolLibrary_::IsXMLFileName(const QString &FileName)
{
    QString name = FileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash) return false;
    return name.mid(dot).compare(QLatin1String(".xml"), Qt::CaseInsensitive) == 0;
}

HRESULT TSymbolLibrary_::Load(const QString &FileName)
{
    return IsXMLFileName(FileName) ? LoadFromXML(FileName) : LoadFromFile(FileName);
}

HRESULT TSymbolLibrary_::Save(const QString &FileName)
{
    return IsXMLFileName(FileName) ? SaveToXML(FileName) : SaveToFile(FileName);
}

// ---------------------------------------------------------------------------------------------------------------
// Binary file

HRESULT TSymbolLibrary_::LoadFromFile(const QString &FileName)
{
    if (FileName.isEmpty() || !QFileInfo::exists(FileName)) return SYM_E_FILE_NOT_FOUND;
    Clear();
    try {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly)) return E_UNEXPECTED;
        const qint64 size = file.size();
        if (size >= 0 && size <= InMemoryLimit) {
            QByteArray bytes = file.readAll();
            if (bytes.size() != size || file.error() != QFileDevice::NoError) return E_UNEXPECTED;
            file.close();
            TFileStreamEx stream(bytes); // values decoded straight from the bytes
            return ReadFromStream(&stream);
        }
        file.close();
        TFileStreamEx stream(FileName, fmOpenRead | fmShareDenyWrite);
        return ReadFromStream(&stream);
    } catch (...) {
        Clear();
        return E_UNEXPECTED;
    }
}

HRESULT TSymbolLibrary_::ReadFromStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream file(Stream);
    TWatchedStream s(file);
    HRESULT result = E_UNEXPECTED;
    try {
        QString magic;
        try {
            magic = s.ReadString();
        } catch (...) {
            // Too short for the header, or no string at its start: not a library, which the result below reports
            // (SYM_E_BAD_FORMAT).
        }
        if (magic != SymLibraryMagic) {
            result = SYM_E_BAD_FORMAT;
        } else {
            const qint32 version = s.ReadInteger();
            if (version >= SYM_VERSION_80000 && version <= SYM_VERSION_80005) {
                LibraryVersion = version;
                if (version == SYM_VERSION_80000) {
                    result = Points->ReadFromV80000(s);
                } else {
                    result = version == SYM_VERSION_80001 ? Points->ReadFromV80001(s, version) : Points->ReadFrom(s);
                    if (!IsLoadFailure(result)) result = Combine(result, Lines->ReadFrom(s));
                    if (!IsLoadFailure(result)) result = Combine(result, Areas->ReadFrom(s));
                }
                // A record that was dropped on the way makes the whole file unusable: what follows it was read
                // from where the damaged record stopped.
                if (s.Failed() && !IsLoadFailure(result)) result = E_UNEXPECTED;
            }
        }
    } catch (...) {
        result = E_UNEXPECTED;
    }
    if (IsLoadFailure(result)) Clear();
    return result;
}

HRESULT TSymbolLibrary_::SaveToFile(const QString &FileName)
{
    try {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        HRESULT result = E_UNEXPECTED;
        {
            TFileStreamEx stream(&buffer);
            result = WriteToStream(&stream);
        }
        buffer.close();
        if (result != S_OK) return result;
        return WriteWholeFile(FileName, bytes) ? S_OK : E_UNEXPECTED;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TSymbolLibrary_::WriteToStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    return SymGuard([&] {
        TSymFileStream s(Stream);
        s.WriteString(SymLibraryMagic);
        s.WriteInteger(SYM_VERSION_CURRENT);
        HRESULT result = Points->WriteTo(s);
        const HRESULT lines = Lines->WriteTo(s);
        if (result == S_OK) result = lines;
        const HRESULT areas = Areas->WriteTo(s);
        if (result == S_OK) result = areas;
        return result;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// XML file

HRESULT TSymbolLibrary_::LoadFromXML(const QString &FileName)
{
    TConverterScope converter;
    if (!converter.Ready()) return E_UNEXPECTED;
    if (FileName.isEmpty() || !QFileInfo::exists(FileName)) return SYM_E_FILE_NOT_FOUND;
    Clear();
    HRESULT result = E_UNEXPECTED;
    try {
        QFile file(FileName);
        if (file.open(QIODevice::ReadOnly)) {
            // Read in one pass, block by block, into a light tree (no DOM). Any well-formedness error is a parse
            // error: nothing of the document is read.
            TXmlDocument document;
            const bool parsed = document.Parse(&file, file.size()) && file.error() == QFileDevice::NoError;
            file.close();
            if (parsed)
                result = SymGuard([&] { return ReadLibraryXML(*this, document.DocumentElement()); });
        }
    } catch (...) {
        result = E_UNEXPECTED;
    }
    if (IsLoadFailure(result)) Clear();
    return result;
}

HRESULT TSymbolLibrary_::ReadFromXMLDocument(const QDomDocument &Document)
{
    if (!NumberConverter) return SYM_E_NO_CONVERTER;
    return SymGuard([&] { return ReadLibraryXML(*this, TXmlNode(Document.documentElement())); });
}

bool TSymbolLibrary_::WriteToXMLDocument(QDomDocument &Document)
{
    try {
        Document = QDomDocument();
        QDomElement library = Document.createElement(QStringLiteral("Library"));
        if (Points->WriteToXML(library).isNull()) return false;
        if (Lines->WriteToXML(library).isNull()) return false;
        if (Areas->WriteToXML(library).isNull()) return false;
        Document.appendChild(library);
        return true;
    } catch (...) {
        return false;
    }
}

HRESULT TSymbolLibrary_::SaveToXML(const QString &FileName)
{
    try {
        TXmlOutDocument document;
        const TXmlOut library = document.CreateElement(QStringLiteral("Library"));
        if (Points->WriteToXML(library).isNull()) return E_UNEXPECTED;
        if (Lines->WriteToXML(library).isNull()) return E_UNEXPECTED;
        if (Areas->WriteToXML(library).isNull()) return E_UNEXPECTED;
        document.SetDocumentElement(library);
        return WriteWholeFile(FileName, document.ToByteArray()) ? S_OK : E_UNEXPECTED;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
