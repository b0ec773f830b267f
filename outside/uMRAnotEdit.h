// The annotation editor ("MRAnotProv.MirelAnotEdit"): writes texts into the annotation layers ("A" tables) of the
// edited native block, with a journal of its own, and saves them as the editing server saves its changes.
#pragma once

#include "outside/uMREditExecIntf.h"
#include "outside/uMRKernelIntf.h"

class ITSimpleFeatureEntry;

class TMirelAnotEdit : public TComObject, public IMirelAnotEdit {
public:
    HRESULT init(const ComPtr<IMirelKernel> &kernel) override;
    HRESULT lastErrorText(QString &text) override;
    HRESULT addAnnotation(double h, double v, const QString &text, double angle, double height,
                          qint64 &record) override;
    HRESULT anotESaveData(qint32 flags, qint32 a2, qint32 a3, qint32 a4) override;

private:
    ComPtr<IMirelKernel> FKernel;
    QString FLastError;
    ComPtr<ITSimpleFeatureEntry> EditedBlock();
    HRESULT Fail(const QString &text, HRESULT code = E_FAIL);
};
