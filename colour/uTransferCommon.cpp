/*
 * Compares COM references, with nil matching nothing, not even another nil, and reads a transfer's
 * identity number, 0 also for an object without ITransferIdentity.
 */
#include "colour/uTransferCommon.h"

#include "outside/uMRTransferIntf.h"

bool SameComObject(const ComPtr<IUnknown> &A, const ComPtr<IUnknown> &B)
{
    return A && B && SameObject(A.get(), B.get());
}

qint32 TransferIdentity(const ComPtr<IUnknown> &Transfer)
{
    const ComPtr<ITransferIdentity> identity = Transfer ? Transfer.query<ITransferIdentity>()
                                                        : ComPtr<ITransferIdentity>();
    return identity ? identity->transferID() : 0;
}
