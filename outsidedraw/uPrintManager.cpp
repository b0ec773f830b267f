/*
 * Collects the inputs of a print as properties and, on draw(), turns them into one request for the
 * step-wise map renderer. The setters check an object's type as it is assigned, while draw()
 * checks what is missing, so the properties can be set in any order before it. The code draw()
 * returns is also stored with a text for status() and statusText(), until the next draw. The
 * painter is a plain pointer that stays the caller's and must remain valid until draw() returns.
 */
#include "outsidedraw/uPrintManager.h"

#include "outside/uComFactory.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMirOcxIntf.h"
#include "outsidedraw/uMapPrint.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace {

// Empty and Null count as "no object", which lets a caller clear a property by assigning either.
bool IsObjectOrNothing(const OleVariant &v) { return v.IsEmpty() || v.IsNull() || v.IsInterface(); }

// No object, a null object and an object without interface T all come out as a null pointer, so
// callers test only the result.
template<class T>
ComPtr<T> ObjectOf(const OleVariant &v)
{
    if (!v.IsInterface())
        return {};
    const ComPtr<IUnknown> unknown = v.AsUnknown();
    return unknown ? unknown.query<T>() : ComPtr<T>();
}

class TPrintManager : public TComObject, public IMRPrintManager {
public:
    OleVariant kernel() override { return FKernel; }
    HRESULT setKernel(const OleVariant &kernel) override
    {
        // Only checked for being an object: one that is no IMirelKernel is accepted here and later
        // makes the drawing run without a coordinate-system manager.
        if (!IsObjectOrNothing(kernel))
            return DISP_E_TYPEMISMATCH;
        FKernel = kernel;
        return S_OK;
    }
    OleVariant viewColl() override { return FColl; }
    HRESULT setViewColl(const OleVariant &coll) override { return SetObject<IViewColl>(FColl, coll); }
    OleVariant viewColl2() override { return FColl2; }
    HRESULT setViewColl2(const OleVariant &coll) override { return SetObject<IViewColl>(FColl2, coll); }
    OleVariant viewTrf() override { return FTrf; }
    HRESULT setViewTrf(const OleVariant &trf) override { return SetObject<IViewTrf>(FTrf, trf); }
    QPainter *dc() override { return FDC; }
    void setDC(QPainter *dc) override { FDC = dc; }
    qint32 relScale() override { return FRelScale; }
    void setRelScale(qint32 relScale) override { FRelScale = relScale; }
    qint32 scale() override { return FScale; }
    void setScale(qint32 scale) override { FScale = scale; }
    // Parameters are numbered 1 to 3 but stored from 0. Another index reads as 0, whereas setParam
    // refuses it.
    qint32 param(qint32 index) override { return index >= 1 && index <= 3 ? FParams[index - 1] : 0; }
    HRESULT setParam(qint32 index, qint32 value) override
    {
        if (index < 1 || index > 3)
            return E_INVALIDARG;
        FParams[index - 1] = value;
        return S_OK;
    }
    qint32 draw() override
    {
        // Whatever is thrown while drawing ends here as PRINT_E_FAILED, so the caller deals with
        // return codes only.
        try {
            return Draw();
        } catch (const std::exception &e) {
            return Fail(PRINT_E_FAILED, QString::fromUtf8(e.what()));
        } catch (...) {
            return Fail(PRINT_E_FAILED, QStringLiteral("The drawing failed."));
        }
    }
    void setProgress(const TPrintProgress &progress) override { FProgress = progress; }
    qint32 status() override { return FStatus; }
    QString statusText() override { return FStatusText; }

private:
    OleVariant FKernel, FColl, FColl2, FTrf;
    QPainter *FDC = nullptr;
    qint32 FRelScale = 0, FScale = 0;
    qint32 FParams[3] = {-1, -1, 1};
    qint32 FStatus = 0;
    QString FStatusText;
    TPrintProgress FProgress;

    template<class T>
    static HRESULT SetObject(OleVariant &field, const OleVariant &value)
    {
        // A refused value leaves the field as it was. A null interface pointer passes, as it
        // stands for "no object".
        if (!IsObjectOrNothing(value) || (value.IsInterface() && value.AsUnknown() && !ObjectOf<T>(value)))
            return DISP_E_TYPEMISMATCH;
        field = value;
        return S_OK;
    }
    qint32 Fail(qint32 code, const QString &text)
    {
        FStatus = code;
        FStatusText = text;
        return code;
    }
    qint32 Draw()
    {
        // The checks run in the order device, transformation, collection, and the first one that
        // fails decides the code reported.
        if (!FDC || !FDC->isActive() || !FDC->device())
            return Fail(PRINT_E_NO_DEVICE, QStringLiteral("No device context to draw into."));
        const auto trf = ObjectOf<IViewTrf>(FTrf);
        if (!trf)
            return Fail(PRINT_E_NO_VIEWTRF, QStringLiteral("No view transformation."));
        const auto coll = ObjectOf<IViewColl>(FColl);
        if (!coll)
            return Fail(PRINT_E_NO_COLLECTION, QStringLiteral("No view collection."));
        // The second collection is optional: a null pointer is simply passed on.
        const auto coll2 = ObjectOf<IViewColl>(FColl2);
        const QPaintDevice *device = FDC->device();
        const double ppi = device->logicalDpiX() > 0 ? device->logicalDpiX() : 96;
        // The drawing fills the view transformation's device, or the whole paint device when it has none.
        QRect target(0, 0, trf->deviceWidth(), trf->deviceHeight());
        if (target.width() <= 0 || target.height() <= 0)
            target = QRect(0, 0, device->width(), device->height());
        double vMin = 0, hMin = 0, vSize = 0, hSize = 0;
        trf->mapExtent(vMin, hMin, vSize, hSize);
        // Finiteness is tested separately because NaN would pass the two size comparisons below.
        if (!std::isfinite(vMin) || !std::isfinite(hMin) || !std::isfinite(vSize) || !std::isfinite(hSize) ||
            vSize <= 0 || hSize <= 0)
            return Fail(PRINT_E_BAD_VIEW, QStringLiteral("The view transformation holds no map extent."));
        TMapPrintView request;
        request.CentreV = vMin + vSize / 2;
        request.CentreH = hMin + hSize / 2;
        // A positive scale set by the caller wins; otherwise the transformation works out its own
        // for this resolution.
        request.Scale = FScale > 0 ? FScale : trf->GetScale(ppi);
        request.Target = target;
        request.Ppi = ppi;
        request.CoordOri = trf->coordOri();
        request.CSCode = trf->csCode();
        request.Rotation = trf->rotation();
        // A relative scale of 1 or less is handed on as 0.
        request.RelScale = FRelScale > 1 ? FRelScale : 0;
        // The view transformation's own pixel size for its own scale (the extent it was set up for, exactly).
        request.UnitsPerPixel = hSize / target.width();
        // The kernel's coordinate-system manager makes the entries' transformations into the view's system.
        ComPtr<IMRCSManager> csm;
        if (const auto kernel = ObjectOf<IMirelKernel>(FKernel))
            csm = kernel->csManager();
        const HRESULT hr = DrawViewCollectionsInSteps(*FDC, request, coll.get(), coll2.get(), csm.get(), FProgress);
        // Cancelling and bad arguments get their own codes; the remaining failures are reported as
        // a missing device.
        if (hr == E_ABORT)
            return Fail(PRINT_E_CANCELLED, QStringLiteral("The drawing was cancelled."));
        if (hr == E_INVALIDARG)
            return Fail(PRINT_E_BAD_VIEW, QStringLiteral("No scale, or a device of size 0."));
        if (FAILED(hr))
            return Fail(PRINT_E_NO_DEVICE, QStringLiteral("No device context to draw into."));
        // Clears what an earlier failed draw left behind.
        FStatus = 0;
        FStatusText.clear();
        return 0;
    }
};

} // namespace

ComPtr<IMRPrintManager> CoPrintManager::Create()
{
    return ComPtr<IMRPrintManager>(MakeCom<TPrintManager>());
}

void RegisterPrintManagerServers()
{
    RegisterComClass(PROGID_PRINTMANAGER, [] { return ComPtr<IUnknown>(MakeCom<TPrintManager>()); });
}
