// The XML normaliser (IXMLNormalize).
#pragma once

#include "outside/uXMLNormalizeIntf.h"

#include <QByteArray>

class TXMLNormalize : public TComObject, public IXMLNormalize {
public:
    void Normalize(const QString &inputPath, const QString &outputPath, qint32 &ignored) override;

    // The normalised form of a document's bytes; raises EOleError (naming source) when they are no well-formed XML.
    static QByteArray NormalizeBytes(const QByteArray &input, const QString &source);
};
