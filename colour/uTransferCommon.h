// What colour, symbol and style transfer items have in common: the Type bits the project file and the exchange file
// store, and the identity of a transfer object.
#pragma once

#include "platform/uComObj.h"

#include <QtGlobal>

// The Type bits of colour, symbol and style transfer items.
enum : qint32 {
    TRF_DEFAULT = 0x01,
    TRF_BYVARIANT = 0x02,
    TRF_TABLE = 0x10,
    TRF_RANGE = 0x20,
    TRF_PROTECTED = 0x40,
    TRF_STANDARD = 0x80,
};

// The same object whatever interface of it the callers hold.
bool SameComObject(const ComPtr<IUnknown> &A, const ComPtr<IUnknown> &B);
// The identity number of a transfer among the live transfers of the run; 0 for nil.
qint32 TransferIdentity(const ComPtr<IUnknown> &Transfer);
