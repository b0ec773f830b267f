/*
 * Shows the facts of a raster file in a modal two-column form, and moves a map point to the
 * nearest black pixel of the bi-level rasters shown in a map control. The form's rows are built
 * with text keys as captions, which are translated by the kernel's language manager only when the
 * form is filled. The dialogs object creates the snap object on first use and keeps it supplied
 * with the same kernel. Snapping reads the raster files themselves and measures distances on the
 * screen, through the control's view transformation.
 */
#include "outside/uMRRasterDialogs.h"

#include "outside/uComFactory.h"
#include "outside/uMRCSManager.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMirOcxIntf.h"
#include "platform/uModalRunner.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cpl_error.h>
#include <gdal_priv.h>

#include <cmath>

namespace {

// Gives null when the object does not offer IMirelKernel; TextOrFallback accepts that and uses its
// fallbacks.
ComPtr<IMRLanguageManager> KernelLanguageOf(const ComPtr<IUnknown> &kernel)
{
    if (const auto k = kernel.query<IMirelKernel>())
        return k->languageManager();
    return nullptr;
}

QString TextOrFallback(IMRLanguageManager *lm, const QString &key, const QString &fallback)
{
    if (lm && lm->hasText(key))
        return lm->getText(key);
    return fallback;
}

// GDAL keeps its error handlers on a stack per thread, so each push needs its pop on the same
// thread in reverse order. A local object guarantees that on every way out of a block, including
// continue.
class TQuietGdalDialog {
public:
    TQuietGdalDialog() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~TQuietGdalDialog() { CPLPopErrorHandler(); }
};

} // namespace

// Lays out the list and the button without any captions; showRasterInfo sets them. The widgets
// have the dialog as parent and are deleted with it.
TRasterInfoF::TRasterInfoF(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("TRasterInfoF"));
    auto *layout = new QVBoxLayout(this);
    lvInfo = new QTreeWidget(this);
    lvInfo->setObjectName(QStringLiteral("lvInfo"));
    lvInfo->setColumnCount(2);
    lvInfo->setRootIsDecorated(false);
    lvInfo->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(lvInfo);
    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    layout->addWidget(btOK, 0, Qt::AlignRight);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 360);
}

void TRasterInfoF::AddProperty(const QString &caption, const QString &value)
{
    // The constructor appends the item to the tree, which then owns it.
    auto *item = new QTreeWidgetItem(lvInfo);
    item->setText(0, caption);
    item->setText(1, value);
}

// The first part of each pair is a text key, not a caption. An Exception from ReadRasterFacts is
// passed on to the caller.
QList<QPair<QString, QString>> RasterInfoRows(const QString &itemPath, qint32 orientation)
{
    const TRasterFacts facts = ReadRasterFacts(itemPath);
    static const char *types[] = {"bi-level", "grey", "palette", "grey", "palette", "colour"};
    QList<QPair<QString, QString>> rows;
    rows << qMakePair(QStringLiteral("txRIFile"), itemPath);
    rows << qMakePair(QStringLiteral("txRIFormat"), facts.Driver);
    rows << qMakePair(QStringLiteral("txRIOrientation"), QString::number(orientation));
    rows << qMakePair(QStringLiteral("txRISize"), QStringLiteral("%1 x %2").arg(facts.Width).arg(facts.Height));
    rows << qMakePair(QStringLiteral("txRIBands"), QString::number(facts.Bands));
    // The type is clamped to the six names of the table, so an unexpected value cannot index
    // outside it.
    rows << qMakePair(QStringLiteral("txRIType"), QString::fromLatin1(types[qBound<int>(0, facts.Type, 5)]));
    // The pixel size is the extent divided by the pixel count: 500 units over 2000 columns give
    // 0.25. A size of 0 gives 0 instead of a division by zero.
    const double ph = facts.Width > 0 ? (facts.HMax - facts.HMin) / facts.Width : 0;
    const double pv = facts.Height > 0 ? (facts.VMax - facts.VMin) / facts.Height : 0;
    rows << qMakePair(QStringLiteral("txRIPixelSize"), QStringLiteral("%1 x %2").arg(ph, 0, 'g', 10).arg(pv, 0, 'g', 10));
    rows << qMakePair(QStringLiteral("txRIExtent"), QStringLiteral("%1, %2 - %3, %4")
                                                         .arg(facts.HMin, 0, 'f', 3)
                                                         .arg(facts.VMin, 0, 'f', 3)
                                                         .arg(facts.HMax, 0, 'f', 3)
                                                         .arg(facts.VMax, 0, 'f', 3));
    QString system;
    // Without an EPSG code the row stays, with an empty value. A system known by name is shown as
    // the name with the code in brackets, otherwise as the code alone.
    if (facts.Epsg > 0) {
        system = QStringLiteral("EPSG:%1").arg(facts.Epsg);
        TCoordSysDef d;
        if (KnownCoordSys(CoordSysIdOfEpsg(facts.Epsg), d))
            system = QStringLiteral("%1 (%2)").arg(d.Name, system);
    }
    rows << qMakePair(QStringLiteral("txRISystem"), system);
    rows << qMakePair(QStringLiteral("txRIOverviews"), QString::number(facts.Overviews));
    return rows;
}

// ---------------------------------------------------------------------------------------------------------------

void TMRRasterDialogs::setKernel(const ComPtr<IUnknown> &kernel)
{
    FKernel = kernel;
    // Keeps an existing snap object in step; one created later gets the kernel in snapObject, so
    // the two calls may come in either order.
    if (FSnap)
        FSnap->setKernel(kernel);
}

HRESULT TMRRasterDialogs::showRasterInfo(const QString &itemPath, HWND, qint32 orientation)
{
    const ComPtr<IMRLanguageManager> lm = KernelLanguageOf(FKernel);
    QList<QPair<QString, QString>> rows;
    try {
        // The facts are read before the form is made, so an unreadable raster brings up the
        // message alone and E_FAIL.
        rows = RasterInfoRows(itemPath, orientation);
    } catch (const Exception &e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return E_FAIL;
    }
    TRasterInfoF form(nullptr);
    form.setWindowTitle(TextOrFallback(lm.get(), QStringLiteral("caRasterInfo"), QStringLiteral("Raster information")));
    form.btOK->setText(TextOrFallback(lm.get(), QStringLiteral("btOK"), QStringLiteral("OK")));
    form.lvInfo->setHeaderLabels({TextOrFallback(lm.get(), QStringLiteral("txName"), QStringLiteral("Name")),
                                  TextOrFallback(lm.get(), QStringLiteral("txValue"), QStringLiteral("Value"))});
    // The key is its own fallback: without a text for "txRIBands" the row is captioned
    // "txRIBands".
    for (const auto &[key, value] : rows)
        form.AddProperty(TextOrFallback(lm.get(), key, key), value);
    ShowModal(&form);
    return S_OK;
}

ComPtr<IMRSnapObject> TMRRasterDialogs::snapObject()
{
    // Created once and then shared: later calls return the same object.
    if (!FSnap) {
        FSnap = MakeCom<TMRSnapObject>();
        FSnap->setKernel(FKernel);
    }
    return ComPtr<IMRSnapObject>(FSnap);
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// The raster file a raster view entry draws (its DataEntry: a path or a raster entry); empty when none.
QString RasterPathOf(const ComPtr<IViewEntry> &entry)
{
    const OleVariant data = entry->getProperty(QStringLiteral("DataEntry"));
    if (data.IsString())
        return data.AsString();
    if (data.IsInterface())
        if (const auto raster = data.AsUnknown().query<ITRasterEntry>())
            return raster->itemPath();
    return QString();
}

bool IsShown(const ComPtr<IViewEntry> &entry)
{
    // Either property hides the entry, and only by a numeric 0; a missing or non-numeric value
    // counts as shown.
    for (const char *name : {"Shown", "Show"}) {
        const OleVariant v = entry->getProperty(QString::fromLatin1(name));
        if (v.IsNumeric() && v.AsInteger() == 0)
            return false;
    }
    return true;
}

} // namespace

// Returns 1 with h and v moved to the centre of the nearest black pixel, or 0 with both unchanged.
// Rasters that cannot be read are passed over, so one bad file does not stop the search in the
// others.
qint32 TMRSnapObject::snap(const ComPtr<IUnknown> &mapWindow, const OleVariant &, double &h, double &v)
{
    // The caller may pass the map control itself or a window that hosts one.
    ComPtr<IMirOcxCtr> control = mapWindow.query<IMirOcxCtr>();
    if (!control)
        if (const auto host = mapWindow.query<IMRMapControlHost>())
            control = host->mapControl().query<IMirOcxCtr>();
    if (!control)
        return 0;
    const auto trf = control->SubObject(QStringLiteral("ViewTrf")).query<IViewTrf>();
    const auto coll = control->SubObject(QStringLiteral("ViewColl")).query<IViewColl>();
    if (!trf || !coll)
        return 0;
    double x0 = 0, y0 = 0;
    // The transformation takes and returns the vertical coordinate before the horizontal one, the
    // reverse of this method's parameters.
    if (FAILED(trf->TrfGeoScr(v, h, x0, y0)))
        return 0;
    // The map rectangle around the point that the snapping distance covers.
    double hs[4], vs[4];
    // All four corners are transformed because in a turned view two opposite ones would not give
    // the bounds; the minimum and maximum of the four enclose the whole square.
    const double corners[4][2] = {{x0 - SnapPixels, y0 - SnapPixels}, {x0 + SnapPixels, y0 - SnapPixels},
                                  {x0 - SnapPixels, y0 + SnapPixels}, {x0 + SnapPixels, y0 + SnapPixels}};
    for (int i = 0; i < 4; ++i)
        if (FAILED(trf->TrfScrGeo(corners[i][0], corners[i][1], vs[i], hs[i])))
            return 0;
    const double hMin = *std::min_element(hs, hs + 4), hMax = *std::max_element(hs, hs + 4);
    const double vMin = *std::min_element(vs, vs + 4), vMax = *std::max_element(vs, vs + 4);

    // Squared screen distance, with a little added so that rounding does not exclude a pixel
    // exactly at the limit. The search square reaches further at its corners (twice SnapPixels
    // squared), and this bound rejects pixels there.
    double best = SnapPixels * SnapPixels + 1e-9;
    bool found = false;
    double bestH = h, bestV = v;
    // The best distance carries over from entry to entry, so the nearest pixel of all rasters
    // wins; at equal distance the later one does.
    for (qint32 i = 0; i < coll->Count(); ++i) {
        const ComPtr<IViewEntry> entry = coll->Item(OleVariant(i));
        if (!entry || !IsShown(entry))
            continue;
        const OleVariant kind = entry->getProperty(QStringLiteral("Kind"));
        if (!kind.IsNumeric() || kind.AsInteger() != 1)
            continue;
        const QString path = RasterPathOf(entry);
        if (path.isEmpty())
            continue;
        TRasterFacts facts;
        try {
            facts = ReadRasterFacts(path);
        } catch (const Exception &) {
            continue;
        }
        if (facts.Type != RASTERTYPE_BILEVEL)
            continue;
        TQuietGdalDialog quiet;
        std::unique_ptr<GDALDataset> ds(GDALDataset::FromHandle(
            GDALOpenEx(path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
        if (!ds)
            continue;
        double gt[6];
        // A raster without a usable north-up georeference is placed by its pixels, with the origin
        // at the lower left: with 200 rows, the top edge lies at v = 200 and the bottom edge at 0.
        if (ds->GetGeoTransform(gt) != CE_None || gt[2] != 0 || gt[4] != 0 || gt[1] == 0 || gt[5] == 0) {
            gt[0] = 0; gt[1] = 1; gt[2] = 0; gt[3] = ds->GetRasterYSize(); gt[4] = 0; gt[5] = -1;
        }
        GDALRasterBand *band = ds->GetRasterBand(1);
        // Without a colour table the value 0 is black; with one, 0 is black only if its entry is
        // pure black, otherwise 1 is.
        int black = 0;
        if (const GDALColorTable *ct = band->GetColorTable()) {
            const GDALColorEntry *e = ct->GetColorEntry(0);
            black = (e && e->c1 == 0 && e->c2 == 0 && e->c3 == 0) ? 0 : 1;
        }
        // The raster's pixels under the rectangle.
        const double c1 = (hMin - gt[0]) / gt[1], c2 = (hMax - gt[0]) / gt[1];
        // Rows usually count downwards (gt[5] negative), so vMax gives the upper row: with gt[3] =
        // 5000 and gt[5] = -0.5, v = 4990 is row 20 and v = 4988 is row 24. The minimum and
        // maximum below cover either sign.
        const double r1 = (vMax - gt[3]) / gt[5], r2 = (vMin - gt[3]) / gt[5];
        const qint32 px1 = std::max(0, qint32(std::floor(std::min(c1, c2))));
        const qint32 px2 = std::min(ds->GetRasterXSize() - 1, qint32(std::floor(std::max(c1, c2))));
        const qint32 py1 = std::max(0, qint32(std::floor(std::min(r1, r2))));
        const qint32 py2 = std::min(ds->GetRasterYSize() - 1, qint32(std::floor(std::max(r1, r2))));
        // After the clamping to the raster, an empty range means that the rectangle misses it.
        if (px2 < px1 || py2 < py1)
            continue;
        const qint32 w = px2 - px1 + 1, hgt = py2 - py1 + 1;
        // The product is formed in 64 bits, as two large 32-bit sizes could overflow. The limit
        // also caps the buffer at 16,777,216 bytes.
        if (qint64(w) * hgt > 4096 * 4096)
            continue; // too far out to tell the pixels apart
        std::vector<GByte> data(size_t(w) * size_t(hgt));
        if (band->RasterIO(GF_Read, px1, py1, w, hgt, data.data(), w, hgt, GDT_Byte, 0, 0) != CE_None)
            continue;
        for (qint32 r = 0; r < hgt; ++r)
            for (qint32 c = 0; c < w; ++c) {
                if (data[size_t(r) * w + c] != black)
                    continue;
                // The half pixel leads to the centre: with gt[0] = 1000 and gt[1] = 0.5, column 20
                // gives 1000 + 20.5 * 0.5 = 1010.25.
                const double ch = gt[0] + (px1 + c + 0.5) * gt[1], cv = gt[3] + (py1 + r + 0.5) * gt[5];
                double x = 0, y = 0;
                if (FAILED(trf->TrfGeoScr(cv, ch, x, y)))
                    continue;
                // Measured in screen pixels, so the snapping distance looks the same at each map
                // scale. Squares are compared, which saves the root.
                const double d = (x - x0) * (x - x0) + (y - y0) * (y - y0);
                if (d <= best) {
                    best = d;
                    bestH = ch;
                    bestV = cv;
                    found = true;
                }
            }
    }
    if (!found)
        return 0;
    h = bestH;
    v = bestV;
    return 1;
}
