// A map window's map on other surfaces than its own control: a printer page or PDF file (PrintWindow), a painter a
// client program supplies (DrawToDC2, through a view transformation and the print manager), a painter drawn through
// the control's own external drawing (DrawToExtDC), and the per-scale copy of the view collection they use.
#include "mapwindows/uMapWindow.h"

#include "mapwindows/uWindowHelpers.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "foundation/EPrint50.h"
#include "outside/uComFactory.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRPrinterIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"

#include "foundation/uMirelStatusBar.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPrinterInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <cmath>

using namespace windowhelpers;

namespace {

const QString PROGID_VIEWTRF = QStringLiteral("MRRastersMan.ViewTrfObj");

ComPtr<IViewColl> CollectionOf(IMirOcxCtr *Ocx, qint32 DispId)
{
    OleVariant v;
    if (!Ocx || FAILED(Ocx->GetProperty(DispId, v)))
        return {};
    if (const auto coll = ObjectIn<IViewColl>(v))
        return coll;
    // A control that hands out its collections only as sub-objects.
    const ComPtr<IUnknown> sub = Ocx->SubObject(DispId == MIRDISPID_VIEWCOLL ? QStringLiteral("ViewColl")
                                                                           : QStringLiteral("DynaColl"));
    return sub ? sub.query<IViewColl>() : ComPtr<IViewColl>();
}

ComPtr<IViewTrf> ViewTrfOf(IMirOcxCtr *Ocx)
{
    OleVariant v;
    if (!Ocx || FAILED(Ocx->GetProperty(MIRDISPID_VIEWTRF, v)))
        return {};
    return ObjectIn<IViewTrf>(v);
}

qint32 IntProperty(IMirOcxCtr *Ocx, qint32 DispId, qint32 Default = 0)
{
    OleVariant v;
    if (!Ocx || FAILED(Ocx->GetProperty(DispId, v)) || v.IsEmpty() || v.IsNull())
        return Default;
    return v.AsInteger();
}

// The control's coordinate system as its view transformation reports it (late-bound "CSID").
OleVariant ControlCSID(IMirOcxCtr *Ocx)
{
    const ComPtr<IViewTrf> trf = ViewTrfOf(Ocx);
    OleVariant id;
    if (!trf || FAILED(trf->Invoke(QStringLiteral("CSID"), {}, id)))
        return OleVariant(qint32(0));
    return id;
}

// A new view transformation with the control's orientation, turn and system.
ComPtr<IViewTrf> NewViewTrf(IMirOcxCtr *Ocx)
{
    const ComPtr<IViewTrf> trf = CreateComObjectAs<IViewTrf>(PROGID_VIEWTRF);
    trf->setCoordOri(IntProperty(Ocx, MIRDISPID_COORDORI));
    // A turned window is printed turned.
    OleVariant rotation;
    if (Ocx && SUCCEEDED(Ocx->GetProperty(MIRDISPID_ROTATIONDEG, rotation)) && rotation.IsNumeric())
        trf->setRotation(rotation.AsDouble());
    OleVariant ignored;
    OleCheck(trf->Invoke(QStringLiteral("CSID"), {ControlCSID(Ocx)}, ignored));
    return trf;
}

// The display settings of a view entry that the per-scale copy takes over, besides the data binding.
const QStringList &DisplayProperties()
{
    static const QStringList names = [] {
        QStringList list{QStringLiteral("Kind"),          QStringLiteral("GeometryType"),
                         QStringLiteral("Name"),          QStringLiteral("TableID"),
                         QStringLiteral("Shown"),         QStringLiteral("Show"),
                         QStringLiteral("Locatable"),     QStringLiteral("Transparency"),
                         QStringLiteral("Transparent"),   QStringLiteral("TransparentColor"),
                         QStringLiteral("CSID"),          QStringLiteral("Transformation"),
                         QStringLiteral("ColorFromSymbol"), QStringLiteral("SelectionMode"),
                         QStringLiteral("SelectionEntry"), QStringLiteral("Text"),
                         QStringLiteral("Texts"),         QStringLiteral("Description"),
                         QStringLiteral("DescriptionEntry1"), QStringLiteral("DescriptionEntry2"),
                         QStringLiteral("DescriptionEntry3"), QStringLiteral("HaloColor"),
                         QStringLiteral("HaloShown"),     QStringLiteral("KDGShown"),
                         QStringLiteral("MinScale"),      QStringLiteral("MaxScale"),
                         QStringLiteral("DataIdentifier"), QStringLiteral("DataObject"),
                         QStringLiteral("LinkedEntry"),   QStringLiteral("Reserve")};
        for (int n = 1; n <= 8; ++n) {
            list << QStringLiteral("Mode%1").arg(n) << QStringLiteral("Value%1").arg(n)
                 << QStringLiteral("Transfer%1").arg(n) << QStringLiteral("Switch%1").arg(n);
        }
        return list;
    }();
    return names;
}

const QString DataSourceModeName = QStringLiteral("DataSourceMode");
const QString DataBindingName = QStringLiteral("DataEntry");

void CopyProperty(IViewEntry *Source, IViewEntry *Target, const QString &Name)
{
    const OleVariant value = Source->getProperty(Name);
    if (!value.IsEmpty())
        Target->setProperty(Name, value);
}

// The state flag of the data set of a feature table: whether the data manager serves the table from an object of
// its own that the drawing must bind to. The data manager keeps no such state for its tables, so the flag is
// false and the copy takes the source's binding as it is.
bool DataSetStateFlag(const ComPtr<ITSimpleFeatureTable> &Table)
{
    Q_UNUSED(Table);
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Per-scale copies

bool TMapWindow_::CopyViewEntryForScale(const ComPtr<IViewEntry> &Source, const ComPtr<IViewEntry> &Target,
                                        qint32 Scale)
{
    if (!Source || !Target)
        return false;
    const qint32 minScale = Source->getProperty(QStringLiteral("MinScale")).IsNumeric()
                                ? Source->getProperty(QStringLiteral("MinScale")).AsInteger()
                                : 0;
    const qint32 maxScale = Source->getProperty(QStringLiteral("MaxScale")).IsNumeric()
                                ? Source->getProperty(QStringLiteral("MaxScale")).AsInteger()
                                : 0;
    if ((minScale != 0 && Scale < minScale) || (maxScale != 0 && Scale > maxScale))
        return false;
    for (const QString &name : DisplayProperties())
        CopyProperty(Source.get(), Target.get(), name);
    const qint32 kind = Source->getProperty(QStringLiteral("Kind")).IsNumeric()
                            ? Source->getProperty(QStringLiteral("Kind")).AsInteger()
                            : 0;
    // Every property an entry of the map control holds (a raster's transparent colour and filter, a layer's
    // cartodiagram ...), so that the copy draws as the window does.
    if (const auto *own = dynamic_cast<const TViewEntry *>(Source.get()))
        for (const QString &name : own->PropertyNames())
            if (name.compare(DataBindingName, Qt::CaseInsensitive) != 0 &&
                name.compare(DataSourceModeName, Qt::CaseInsensitive) != 0)
                CopyProperty(Source.get(), Target.get(), name);
    if (kind == VIEWKIND_VECTOR || kind == VIEWKIND_TEXT) {
        try {
            const OleVariant data = Source->getProperty(DataBindingName);
            const ComPtr<ITSimpleFeatureTable> table = ObjectIn<ITSimpleFeatureTable>(data);
            if (table && DataSetStateFlag(table)) {
                Target->setProperty(DataSourceModeName, OleVariant(qint32(1)));
                if (const auto linked = ObjectIn<IViewEntry>(Target->getProperty(QStringLiteral("LinkedEntry"))))
                    linked->setProperty(DataSourceModeName, OleVariant(qint32(1)));
                Target->setProperty(DataBindingName, OleVariant::FromUnknown(ComPtr<IUnknown>(table.get())));
            } else {
                CopyProperty(Source.get(), Target.get(), DataSourceModeName);
                CopyProperty(Source.get(), Target.get(), DataBindingName);
            }
        } catch (...) {
            DebugLogException(QStringLiteral("TMapWindow_.CopyViewEntryForScale - data binding"));
        }
    } else {
        CopyProperty(Source.get(), Target.get(), DataBindingName);
    }
    return true;
}

bool TMapWindow_::CopyViewCollectionForScale(const ComPtr<IMapWindow> &Twin, qint32 Scale,
                                             ComPtr<IViewColl> &Collection)
{
    Collection = ComPtr<IViewColl>(MakeCom<TViewColl>());
    ComPtr<IMirOcxCtr> ocx;
    if (Twin) {
        ComPtr<IUnknown> control;
        if (SUCCEEDED(Twin->get_mapOcx(control)))
            ocx = control.query<IMirOcxCtr>();
    }
    if (!ocx)
        ocx = Ocx();
    const ComPtr<IViewColl> source = CollectionOf(ocx.get(), MIRDISPID_VIEWCOLL);
    if (!source)
        return false;
    const qint32 count = source->Count();
    for (qint32 i = 0; i < count; ++i) {
        const ComPtr<IViewEntry> target = CoViewEntry::Create();
        if (CopyViewEntryForScale(source->Item(OleVariant(i)), target, Scale))
            Collection->Add(-1, target);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing into a painter

HRESULT TMapWindow_::DrawToExtDC(qint32 Kind, qint32 RequestNumber, QPainter *DC, double CentreV, double CentreH,
                                 double Scale, qint32 I1, qint32 I2, qint32 I3, qint32 I4, qint32 I5, qint32 I6)
{
    Trace(QStringLiteral("DrawToExtDC - start "));
    HRESULT hr = E_FAIL;
    try {
        const ComPtr<IMirOcxCtr> ocx = Ocx();
        if (!ocx)
            throw Exception(QStringLiteral("no map control"));
        // The window's picture: its background under the map.
        if (DC && DC->isActive())
            DC->fillRect(QRect(I1, I2, I3, I4), ColorToQColor(BcgColor()));
        hr = OleCheck(ocx->DrawToDC(Kind, RequestNumber, DC, CentreV, CentreH, Scale, I1, I2, I3, I4, I5, I6));
    } catch (const std::exception &e) {
        LogError(QStringLiteral("DrawToExtDC - error:") + ExceptionMessage(e));
    }
    Trace(QStringLiteral("DrawToExtDC - end"));
    return hr;
}

qint32 TMapWindow_::DrawToDC2(qint32 Reserved1, QPainter *DC, const QSize &BitmapHeader, double HMin, double VMin,
                              double HSize, double VSize, qint32 ClipLeft, qint32 ClipTop, qint32 ClipRight,
                              qint32 ClipBottom, double Scale, qint32 Reserved2, qint32 Reserved3)
{
    Q_UNUSED(Reserved1);
    Q_UNUSED(Reserved2);
    Q_UNUSED(Reserved3);
    Trace(QStringLiteral("DrawToDC2 - start "));
    qint32 result = 1;
    // Nothing to draw into: no active painter, or a target of size 0.
    if (!DC || !DC->isActive() || BitmapHeader.width() <= 0 || BitmapHeader.height() <= 0) {
        Trace(QStringLiteral("DrawToDC2 - end "));
        return result;
    }
    ComPtr<IViewTrf> trf;
    bool clipped = false, hadClip = false;
    QRegion savedClip;
    try {
        const ComPtr<IMirOcxCtr> ocx = Ocx();
        if (!ocx)
            throw Exception(QStringLiteral("no map control"));
        trf = NewViewTrf(ocx.get());
        double vMin = VMin, hMin = HMin, vSize = VSize, hSize = HSize;
        OleCheck(trf->ChangeBasicToGeoRect(vMin, hMin, vSize, hSize));
        OleCheck(trf->SetupDevice(vMin, hMin, vSize, hSize, BitmapHeader.width(), BitmapHeader.height()));

        // The clip rectangle, within the clipping the painter already has.
        const QRect clip(QPoint(ClipLeft, ClipTop), QPoint(ClipRight - 1, ClipBottom - 1));
        hadClip = DC->hasClipping();
        if (hadClip)
            savedClip = DC->clipRegion();
        if (hadClip)
            DC->setClipRect(clip, Qt::IntersectClip);
        else
            DC->setClipRect(clip, Qt::ReplaceClip);
        clipped = true;
        // The window's picture: its background under the map.
        DC->fillRect(clip, ColorToQColor(BcgColor()));

        const ComPtr<IMRPrintManager> manager = CreateComObjectAs<IMRPrintManager>(PROGID_PRINTMANAGER);
        const qint32 scale = qint32(std::lround(Scale));
        manager->setKernel(Application && Application->Kernel()
                               ? OleVariant::FromUnknown(ComPtr<IUnknown>(Application->Kernel()))
                               : OleVariant());
        ComPtr<IViewColl> copy;
        CopyViewCollectionForScale(Twin, scale, copy);
        OleCheck(manager->setViewColl(OleVariant::FromUnknown(ComPtr<IUnknown>(copy.get()))));
        if (const ComPtr<IViewColl> second = CollectionOf(ocx.get(), MIRDISPID_VIEWCOLL2); second && second->Count() > 0)
            OleCheck(manager->setViewColl2(OleVariant::FromUnknown(ComPtr<IUnknown>(second.get()))));
        OleCheck(manager->setViewTrf(OleVariant::FromUnknown(ComPtr<IUnknown>(trf.get()))));
        manager->setDC(DC);
        manager->setRelScale(RelScale());
        manager->setScale(scale);
        manager->setParam(1, -1);
        manager->setParam(2, -1);
        manager->setParam(3, 1);
        result = manager->draw();
        manager->setViewColl(OleVariant::Null());
        manager->setViewColl2(OleVariant::Null());
        manager->setDC(nullptr);
    } catch (const std::exception &e) {
        LogError(QStringLiteral("DrawToDC2 - error:") + ExceptionMessage(e));
    }
    if (clipped) {
        if (hadClip)
            DC->setClipRegion(savedClip);
        else
            DC->setClipping(false);
    }
    trf = nullptr;
    Trace(QStringLiteral("DrawToDC2 - end "));
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Printing

namespace {

// While a page is drawn the program answers its timers and repaints, but takes no input: a key or a click would
// reach windows whose map is being printed. Escape asks to stop the print.
class TPrintInputGuard : public QObject {
public:
    TPrintInputGuard() { qApp->installEventFilter(this); }
    ~TPrintInputGuard() override { qApp->removeEventFilter(this); }
    bool Cancelled = false;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        Q_UNUSED(Watched);
        switch (Event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape)
                Cancelled = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        case QEvent::Close:
            return Event->spontaneous(); // the desktop's close button waits for the print
        default:
            return false;
        }
    }
};

QString PrintText(IMapWindowsHost *Host, const QString &Key, const QString &English)
{
    return Host ? Host->GetLangText(Key, English) : English;
}

// The largest page side, in device pixels, that is printed (some 42 m at 600 dpi): a larger page is refused.
constexpr qint64 MaxPrintPageSide = qint64(1) << 20;

} // namespace

HRESULT TMapWindow_::PrintWindow()
{
    TExtPrinter *printer = ExtPrinter();
    if (printer->Printing()) {
        // A print asked while another one draws its page (from a timer or the bus) waits for nothing: refused.
        MessageDlg(PrintText(Application, QStringLiteral("msPrintBusy"), QStringLiteral("Another print job is running.")),
                   TMsgDlgType::mtError, mbOK);
        return E_FAIL;
    }
    // The dialog offers the system's printers and the PDF file, starting at the printer used last; without a
    // display of its own it is still a form of the modal runner, so tests answer it.
    auto chosen = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (const QString last = LastPrinterName(); !last.isEmpty() && !QPrinterInfo::printerInfo(last).isNull())
        chosen->setPrinterName(last);
    {
        QPrintDialog dialog(chosen.get(), GetForm());
        dialog.setObjectName(QStringLiteral("PrintDialog"));
        // A window closed while the dialog was open prints nothing.
        if (ShowModal(&dialog) != mrOk || Closing)
            return S_FALSE;
    }
    const bool toFile = chosen->outputFormat() == QPrinter::PdfFormat;
    const QString outputFile = toFile ? chosen->outputFileName() : QString();
    if (toFile) {
        // A file goes only into a folder that exists; nothing is started otherwise.
        const QFileInfo info(outputFile);
        if (outputFile.isEmpty() || !info.absoluteDir().exists()) {
            MessageDlg(FormatMessage(PrintText(Application, QStringLiteral("msFolderNotExist"),
                                               QStringLiteral("The folder %s does not exist.")),
                                     {QDir::toNativeSeparators(info.absolutePath())}),
                       TMsgDlgType::mtError, mbOK);
            return E_FAIL;
        }
    } else {
        RememberPrinterName(chosen->printerName());
    }
    // The page is drawn at the printer's own resolution, but no finer than the highest print resolution (finer
    // only costs memory and time: no printer puts more on paper than a map's lines and pictures need).
    const int maxDpi = MaxPrintResolution();
    if (chosen->resolution() > maxDpi)
        chosen->setResolution(maxDpi);
    const QString target = toFile ? QDir::toNativeSeparators(outputFile) : chosen->printerName();
    const QString title = PrintText(Application, QStringLiteral("caMainWindowKV"), QStringLiteral("Mirel")) + QStringLiteral(" - ") +
                          GetCaption();
    // A page that cannot be drawn is refused before anything is started.
    {
        const qint64 width = chosen->width(), height = chosen->height();
        if (width <= 0 || height <= 0 || width > MaxPrintPageSide || height > MaxPrintPageSide) {
            MessageDlg(FormatMessage(PrintText(Application, QStringLiteral("msPrintPageRefused"),
                                               QStringLiteral("The page of %s x %s pixels cannot be printed.")),
                                     {QString::number(width), QString::number(height)}),
                       TMsgDlgType::mtError, mbOK);
            return E_FAIL;
        }
    }
    const auto jobFailed = [&](const QString &Why) {
        SetScreenCursor(crDefault);
        MessageDlg(FormatMessage(PrintText(Application, QStringLiteral("msPrintJobFailed"),
                                           QStringLiteral("The print job \"%s\" for %s failed: %s")),
                                 {title, target, Why}),
                   TMsgDlgType::mtError, mbOK);
        return E_FAIL;
    };
    SetScreenCursor(crHourGlass);
    try {
        printer->TakeDevice(std::move(chosen));
        printer->Title = title;
        if (!printer->BeginDoc())
            return jobFailed(printer->LastError());
    } catch (const std::exception &e) {
        LogError(QStringLiteral("PrintWindow - error:") + ExceptionMessage(e));
        return jobFailed(ExceptionMessage(e));
    }

    HRESULT result = S_OK;
    bool cancelled = false;
    ComPtr<IViewTrf> trf;
    ComPtr<IMRPrintManager> manager;
    TMirelStatusBar_ *statusBar = Application ? Application->GetStatusBar() : nullptr;
    try {
        const ComPtr<IMirOcxCtr> ocx = Ocx();
        if (!ocx)
            throw Exception(QStringLiteral("no map control"));
        QPainter *painter = printer->GetCanvas()->Painter();
        trf = NewViewTrf(ocx.get());
        const ComPtr<IViewTrf> own = ViewTrfOf(ocx.get());
        double vMin = 0, hMin = 0, vSize = 0, hSize = 0;
        const QRect client = ControlClientRect();
        if (own)
            OleCheck(own->PixelsToExtent(QRectF(0, 0, client.width(), client.height()), vMin, hMin, vSize, hSize));
        else
            OleCheck(ocx->PixelRectToExtent(QRectF(0, 0, client.width(), client.height()), vMin, hMin, vSize, hSize));
        const int pageWidth = printer->GetPageWidth(), pageHeight = printer->GetPageHeight();
        OleCheck(trf->SetupDevice(vMin, hMin, vSize, hSize, pageWidth, pageHeight));
        // N: the device's extent in pixels; D: its pixels per metre of map (degrees at 9e-6 per metre), so that
        // N / D is the map width in metres the page shows.
        double tv = 0, th = 0, tvs = 0, ths = 0;
        trf->mapExtent(tv, th, tvs, ths);
        const qint32 n = trf->deviceWidth();
        const double metres = trf->csCode() > 2000 ? ths / 9e-6 : ths;
        const double d = metres > 0 ? n / metres : 0;
        const double dpi = printer->Device() ? printer->Device()->logicalDpiX() : 0;
        if (!(d > 0) || pageWidth <= 0 || !(dpi > 0))
            throw Exception(QStringLiteral("no page to print on"));
        const qint32 printScale = qint32(std::lround((n / d) * (dpi * 1000) / (pageWidth * 25.4)));

        manager = CreateComObjectAs<IMRPrintManager>(PROGID_PRINTMANAGER);
        manager->setKernel(Application && Application->Kernel()
                               ? OleVariant::FromUnknown(ComPtr<IUnknown>(Application->Kernel()))
                               : OleVariant());
        if (const auto coll = CollectionOf(ocx.get(), MIRDISPID_VIEWCOLL))
            OleCheck(manager->setViewColl(OleVariant::FromUnknown(ComPtr<IUnknown>(coll.get()))));
        if (const auto coll2 = CollectionOf(ocx.get(), MIRDISPID_VIEWCOLL2))
            OleCheck(manager->setViewColl2(OleVariant::FromUnknown(ComPtr<IUnknown>(coll2.get()))));
        OleCheck(manager->setViewTrf(OleVariant::FromUnknown(ComPtr<IUnknown>(trf.get()))));
        manager->setDC(painter);
        manager->setRelScale(RelScale());
        manager->setScale(printScale);
        manager->setParam(1, -1);
        manager->setParam(2, -1);
        manager->setParam(3, 1);
        // Progress in the status bar; the program repaints and runs its timers meanwhile (not its sockets: a
        // client's call waits until the page is done), and Escape stops the drawing.
        TPrintInputGuard input;
        QElapsedTimer shown;
        manager->setProgress([&](double Done) {
            if (!shown.isValid() || shown.elapsed() >= 100) {
                shown.start();
                if (statusBar)
                    statusBar->ShowStatusText(FormatMessage(
                        PrintText(Application, QStringLiteral("msPrintProgress"), QStringLiteral("Printing %s: %s %% (Esc cancels)")),
                        {GetCaption(), QString::number(qint32(std::floor(std::clamp(Done, 0.0, 1.0) * 100)))}));
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::ExcludeSocketNotifiers);
            }
            return input.Cancelled || Closing;
        });

        painter->resetTransform();
        try {
            const qint32 a = manager->draw();
            const qint32 b = manager->status();
            if (a == PRINT_E_CANCELLED) {
                cancelled = true;
            } else if (a < 0 || b < 0) {
                SetScreenCursor(crDefault);
                result = E_FAIL;
                MessageDlg(FormatMessage(PrintText(Application, QStringLiteral("msPrintError"),
                                                   QStringLiteral("Printing failed (%s : %s)")),
                                         {QString::number(a), QString::number(b)}),
                           TMsgDlgType::mtError, mbOK);
            }
        } catch (const std::exception &e) {
            SetScreenCursor(crDefault);
            result = E_FAIL;
            ShowMessage(ExceptionMessage(e));
        }
        if (painter->isActive())
            painter->resetTransform();
        manager->setProgress({});
        manager->setViewColl(OleVariant::Null());
        manager->setViewColl2(OleVariant::Null());
        manager->setDC(nullptr);
    } catch (const std::exception &e) {
        LogError(QStringLiteral("PrintWindow - error:") + ExceptionMessage(e));
        result = E_FAIL;
    }
    manager = nullptr;
    trf = nullptr;
    if (statusBar)
        statusBar->ClearStatusText();
    try {
        if (printer->Printing()) {
            if (cancelled)
                printer->Abort();
            if (!printer->EndDoc() && !cancelled && result == S_OK)
                return jobFailed(printer->LastError());
        }
    } catch (const std::exception &e) {
        LogError(QStringLiteral("PrintWindow - error:") + ExceptionMessage(e));
        if (result == S_OK && !cancelled)
            return jobFailed(ExceptionMessage(e));
    }
    if (cancelled) {
        // A file holds no half page.
        if (toFile)
            QFile::remove(outputFile);
        result = E_ABORT;
        if (statusBar)
            statusBar->ShowStatusText(PrintText(Application, QStringLiteral("msPrintCancelled"), QStringLiteral("Printing cancelled.")));
    }
    SetScreenCursor(crDefault);
    return result;
}
