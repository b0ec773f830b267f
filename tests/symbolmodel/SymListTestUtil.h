// Helpers of the tests of layers, cells, symbols and lists: their binary forms written to and read from memory
// (these classes are not elements, but they offer the same four stream operations).
#pragma once

#include "SymTestUtil.h"

#include <QTextStream>

template<class T> QByteArray FileBytesOf(T &o, HRESULT *result = nullptr)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    TFileStreamEx stream(&buffer);
    const HRESULT hr = o.WriteToStream(&stream);
    if (result) *result = hr;
    buffer.close();
    return data;
}

template<class T> QByteArray ComBytesOf(T &o, HRESULT *result = nullptr)
{
    auto *mem = new TMemoryComStream();
    ComPtr<IStream> stream(mem);
    const HRESULT hr = o.WriteToIStream(stream.get());
    if (result) *result = hr;
    return mem->Data();
}

// The binary form of either kind.
template<class T> QByteArray BytesOf(T &o, bool com, HRESULT *result = nullptr)
{
    return com ? ComBytesOf(o, result) : FileBytesOf(o, result);
}

template<class T> HRESULT ReadFileBytesOf(T &o, const QByteArray &bytes, qint64 *rest = nullptr)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TFileStreamEx stream(&buffer);
    const HRESULT hr = o.ReadFromStream(&stream);
    if (rest) *rest = stream.Remaining();
    return hr;
}

template<class T> HRESULT ReadComBytesOf(T &o, const QByteArray &bytes, quint64 *rest = nullptr)
{
    ComPtr<IStream> stream = CreateMemoryStream(bytes);
    const HRESULT hr = o.ReadFromIStream(stream.get());
    if (rest) IStreamRemaining(stream.get(), *rest);
    return hr;
}

template<class T> HRESULT ReadBytesOf(T &o, const QByteArray &bytes, bool com)
{
    return com ? ReadComBytesOf(o, bytes) : ReadFileBytesOf(o, bytes);
}

// The text of a node.
inline QString XmlString(const QDomNode &node)
{
    QString text;
    QTextStream out(&text);
    node.save(out, -1);
    return text;
}

// The same for messages.
inline std::string XmlText(const QDomNode &node)
{
    return XmlString(node).toStdString();
}

// The direct children of an element by name, in document order.
inline QStringList ChildNames(const QDomNode &node)
{
    QStringList names;
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
        names << c.nodeName();
    return names;
}
