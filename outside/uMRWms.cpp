#include "outside/uMRWms.h"
#include "outside/uXMLRead.h"

#include "outside/uMRCSManager.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRTransformation.h"
#include "platform/uCredentials.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImageReader>
#include <functional>
#include <utility>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QDomDocument>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_http.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include <atomic>
#include <cmath>

namespace {

[[noreturn]] void Refuse(const QString &reason)
{
    throw Exception(reason);
}

QString LocalName(const QDomElement &e)
{
    const QString tag = e.tagName();
    const qsizetype colon = tag.indexOf(QLatin1Char(':'));
    return colon >= 0 ? tag.mid(colon + 1) : tag;
}

QList<QDomElement> ChildrenByLocalName(const QDomElement &parent, const QString &name)
{
    QList<QDomElement> list;
    for (QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (LocalName(c) == name)
            list << c;
    return list;
}

QDomElement Child(const QDomElement &parent, const QString &name)
{
    const QList<QDomElement> list = ChildrenByLocalName(parent, name);
    return list.isEmpty() ? QDomElement() : list.first();
}

QString ChildText(const QDomElement &parent, const QString &name)
{
    return Child(parent, name).text().trimmed();
}

double Attr(const QDomElement &e, const char *name, bool &ok)
{
    bool one = false;
    const double v = e.attribute(QString::fromLatin1(name)).trimmed().toDouble(&one);
    ok = ok && one && std::isfinite(v);
    return v;
}

} // namespace

bool WmsLatitudeFirst(const QString &cs, const QString &version)
{
    if (!version.startsWith(QLatin1String("1.3")))
        return false;
    // The OGC's own identifiers ("CRS:84") are longitude first in every version.
    const QString text = cs.trimmed().toUpper();
    if (text.startsWith(QLatin1String("CRS:")) || text.endsWith(QLatin1String("CRS84")))
        return false;
    return EpsgAxisNorthFirst(EpsgCodeOfIdentifier(cs));
}

namespace {

bool LatitudeFirst(const QString &cs)
{
    return WmsLatitudeFirst(cs, QStringLiteral("1.3.0"));
}

TWmsLayerInfo ReadLayer(const QDomElement &e, const QList<TWmsBox> &inherited, const QStringList &inheritedSystems,
                        bool v130)
{
    TWmsLayerInfo layer;
    layer.Name = ChildText(e, QStringLiteral("Name"));
    layer.Title = ChildText(e, QStringLiteral("Title"));
    if (layer.Title.isEmpty())
        layer.Title = layer.Name;
    // The systems a layer is offered in: those of its ancestors and its own (1.1.1 servers may list several in
    // one element, separated by spaces).
    layer.Systems = inheritedSystems;
    for (const QString &tag : {QStringLiteral("SRS"), QStringLiteral("CRS")})
        for (const QDomElement &c : ChildrenByLocalName(e, tag))
            for (const QString &cs : c.text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (!layer.Systems.contains(cs, Qt::CaseInsensitive) && layer.Systems.size() < 1000)
                    layer.Systems << cs;
    for (const QDomElement &b : ChildrenByLocalName(e, QStringLiteral("BoundingBox"))) {
        bool ok = true;
        TWmsBox box;
        box.CS = b.attribute(v130 ? QStringLiteral("CRS") : QStringLiteral("SRS"));
        if (box.CS.isEmpty())
            box.CS = b.attribute(v130 ? QStringLiteral("SRS") : QStringLiteral("CRS"));
        box.X1 = Attr(b, "minx", ok);
        box.Y1 = Attr(b, "miny", ok);
        box.X2 = Attr(b, "maxx", ok);
        box.Y2 = Attr(b, "maxy", ok);
        if (!ok || box.CS.isEmpty())
            continue;
        if (v130 && LatitudeFirst(box.CS)) {
            std::swap(box.X1, box.Y1);
            std::swap(box.X2, box.Y2);
        }
        layer.Boxes << box;
    }
    const QDomElement ll = Child(e, QStringLiteral("LatLonBoundingBox"));
    if (!ll.isNull()) {
        bool ok = true;
        TWmsBox box{WMSBOX_LATLON, QStringLiteral("EPSG:4326"), Attr(ll, "minx", ok), Attr(ll, "miny", ok),
                    Attr(ll, "maxx", ok), Attr(ll, "maxy", ok)};
        if (ok)
            layer.Boxes << box;
    }
    const QDomElement geo = Child(e, QStringLiteral("EX_GeographicBoundingBox"));
    if (!geo.isNull()) {
        bool ok = true;
        const auto num = [&](const char *n) {
            bool one = false;
            const double v = ChildText(geo, QString::fromLatin1(n)).toDouble(&one);
            ok = ok && one;
            return v;
        };
        TWmsBox box{WMSBOX_LATLON, QStringLiteral("EPSG:4326"), num("westBoundLongitude"), num("southBoundLatitude"),
                    num("eastBoundLongitude"), num("northBoundLatitude")};
        if (ok)
            layer.Boxes << box;
    }
    if (layer.Boxes.isEmpty())
        for (TWmsBox box : inherited) {
            box.Kind |= WMSBOX_INHERITED;
            layer.Boxes << box;
        }
    QList<TWmsBox> own = layer.Boxes;
    for (TWmsBox &b : own)
        b.Kind &= ~WMSBOX_INHERITED;
    for (const QDomElement &sub : ChildrenByLocalName(e, QStringLiteral("Layer")))
        layer.Layers << ReadLayer(sub, own, layer.Systems, v130);
    return layer;
}

// GDAL messages of one call, collected instead of printed.
class TGdalMessages {
public:
    TGdalMessages()
    {
        CPLPushErrorHandlerEx(Handler, this);
        CPLErrorReset();
    }
    ~TGdalMessages() { CPLPopErrorHandler(); }
    QString Text() const { return FMessages.join(QStringLiteral("; ")); }

private:
    static void CPL_STDCALL Handler(CPLErr level, CPLErrorNum, const char *message)
    {
        auto *self = static_cast<TGdalMessages *>(CPLGetErrorHandlerUserData());
        if (self && level >= CE_Failure && message && *message)
            self->FMessages << QString::fromUtf8(message).trimmed();
    }
    QStringList FMessages;
};

// The coordinate-system manager the layers transform with (the built-in systems).
TMRCSManager &Systems()
{
    static ComPtr<TMRCSManager> manager(MakeCom<TMRCSManager>());
    return *manager;
}

QString IdentifierOf(qint32 csId)
{
    TCoordSysDef def;
    if (!Systems().FindSystem(csId, def))
        return QString();
    return def.Definition;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

TWmsCapabilities ParseWmsCapabilities(const QByteArray &document)
{
    if (document.size() > WMS_CAPABILITIES_LIMIT)
        Refuse(QStringLiteral("the capabilities document is longer than %1 bytes").arg(WMS_CAPABILITIES_LIMIT));
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    if (!ReadXMLDocument(doc, document, &message, &line, &column))
        Refuse(QStringLiteral("the capabilities document is not well-formed XML (line %1, column %2: %3)")
                   .arg(line).arg(column).arg(message));
    const QDomElement root = doc.documentElement();
    const QString rootName = LocalName(root);
    if (rootName == QLatin1String("ServiceExceptionReport"))
        Refuse(QStringLiteral("the server answered with an exception: %1").arg(root.text().simplified().left(500)));
    if (rootName != QLatin1String("WMT_MS_Capabilities") && rootName != QLatin1String("WMS_Capabilities"))
        Refuse(QStringLiteral("the answer is no WMS capabilities document (its root element is \"%1\")").arg(root.tagName()));
    TWmsCapabilities caps;
    caps.Version = root.attribute(QStringLiteral("version"));
    const bool v130 = rootName == QLatin1String("WMS_Capabilities") || caps.Version.startsWith(QLatin1String("1.3"));
    caps.Title = ChildText(Child(root, QStringLiteral("Service")), QStringLiteral("Title"));
    const QDomElement capability = Child(root, QStringLiteral("Capability"));
    const QDomElement getMap = Child(Child(capability, QStringLiteral("Request")), QStringLiteral("GetMap"));
    for (const QDomElement &f : ChildrenByLocalName(getMap, QStringLiteral("Format")))
        if (!f.text().trimmed().isEmpty())
            caps.Formats << f.text().trimmed();
    for (const QDomElement &l : ChildrenByLocalName(capability, QStringLiteral("Layer")))
        caps.Layers << ReadLayer(l, {}, {}, v130);
    return caps;
}

QString WmsRequestUrl(const QString &address, const QString &query)
{
    QString url = address.trimmed();
    if (!url.contains(QLatin1Char('?')))
        url += QLatin1Char('?');
    else if (!url.endsWith(QLatin1Char('?')) && !url.endsWith(QLatin1Char('&')))
        url += QLatin1Char('&');
    return url + query;
}

bool IsWmsAddress(const QString &address)
{
    const QString a = address.trimmed();
    return a.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) || a.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString WmsCredentialAccount(const QString &address, const QString &userName)
{
    return QStringLiteral("WMS %1 %2").arg(userName, address.trimmed());
}

qint32 WmsTimeoutSeconds()
{
    const qint32 t = QByteArray(CPLGetConfigOption("GDAL_HTTP_TIMEOUT", "30")).toInt();
    return t > 0 ? t : WMS_DEFAULT_TIMEOUT;
}

qint32 ApplyWmsTimeoutSetting()
{
    InitGdal();
    qint32 seconds = WMS_DEFAULT_TIMEOUT;
    try {
        TRegistry reg(true);
        if (reg.OpenKeyReadOnly(QString::fromLatin1(WMS_SETTINGS_KEY))) {
            const QString name = QStringLiteral("Timeout");
            const TRegDataType type = reg.GetDataType(name);
            bool read = false;
            qint32 value = 0;
            if (type == TRegDataType::rdInteger) {
                value = reg.ReadInteger(name);
                read = true;
            } else if (type == TRegDataType::rdString) {
                value = reg.ReadString(name).trimmed().toInt(&read);
            }
            if (read && value >= 1 && value <= WMS_MAX_TIMEOUT)
                seconds = value;
            else if (type != TRegDataType::rdUnknown)
                PlatformLog(48, QStringLiteral("WMS"),
                            QStringLiteral("The WMS Timeout setting is not a number of seconds from 1 to %1: %2 s taken")
                                .arg(WMS_MAX_TIMEOUT)
                                .arg(WMS_DEFAULT_TIMEOUT));
        }
    } catch (const Exception &) {
        // A damaged store leaves the default in force.
        DebugLogException(QStringLiteral("ApplyWmsTimeoutSetting"));
    }
    CPLSetConfigOption("GDAL_HTTP_TIMEOUT", QByteArray::number(seconds).constData());
    return seconds;
}

namespace {
int CPL_STDCALL FetchProgress(double, const char *, void *data)
{
    const auto *cancelled = static_cast<const std::function<bool()> *>(data);
    return (*cancelled && (*cancelled)()) ? FALSE : TRUE;
}
} // namespace

TWmsAnswer WmsGet(const QString &url, const QString &userPwd, qint64 limit, const std::function<bool()> &cancelled)
{
    InitGdal();
    TWmsAnswer answer;
    char **options = nullptr;
    options = CSLSetNameValue(options, "TIMEOUT", QByteArray::number(WmsTimeoutSeconds()).constData());
    options = CSLSetNameValue(options, "MAX_FILE_SIZE", QByteArray::number(limit + 1).constData());
    options = CSLSetNameValue(options, "MAX_RETRY", "0");
    if (!userPwd.isEmpty()) {
        options = CSLSetNameValue(options, "USERPWD", userPwd.toUtf8().constData());
        options = CSLSetNameValue(options, "HTTPAUTH", "BASIC");
    }
    {
        TGdalMessages messages;
        std::function<bool()> check = cancelled;
        // The progress is asked about once a second while nothing comes, so a cancel ends a silent request too.
        CPLHTTPResult *result = CPLHTTPFetchEx(url.toUtf8().constData(), options, check ? FetchProgress : nullptr,
                                               check ? &check : nullptr, nullptr, nullptr);
        if (!result) {
            answer.Error = messages.Text();
        } else {
            if (result->pszErrBuf && *result->pszErrBuf)
                answer.Error = QString::fromUtf8(result->pszErrBuf);
            else if (result->nStatus != 0)
                answer.Error = messages.Text().isEmpty()
                    ? QStringLiteral("the request failed (status %1)").arg(result->nStatus)
                    : messages.Text();
            if (result->pabyData && result->nDataLen > 0)
                answer.Data = QByteArray(reinterpret_cast<const char *>(result->pabyData), result->nDataLen);
            if (result->pszContentType)
                answer.ContentType = QString::fromUtf8(result->pszContentType).trimmed();
            CPLHTTPDestroyResult(result);
        }
    }
    CSLDestroy(options);
    if (cancelled && cancelled()) {
        answer.Cancelled = true;
        answer.Error = QStringLiteral("the request was stopped");
        answer.Data.clear();
    } else if (answer.Data.size() > limit || answer.Error.contains(QLatin1String("Maximum file size"), Qt::CaseInsensitive)) {
        answer.TooLong = true;
        answer.Error = QStringLiteral("the answer is longer than %1 bytes and was not read").arg(limit);
        answer.Data.clear();
    }
    return answer;
}

QByteArray WmsFetch(const QString &url, const QString &userPwd, qint64 limit, const std::function<bool()> &cancelled)
{
    TWmsAnswer answer = WmsGet(url, userPwd, limit, cancelled);
    if (!answer.Error.isEmpty())
        Refuse(answer.Error);
    return answer.Data;
}

namespace {

// The text of an exception document (a ServiceExceptionReport, or an ExceptionReport of the OGC's web services);
// false for any other answer.
bool ExceptionDocumentText(const QByteArray &data, QString &text)
{
    QDomDocument doc;
    if (!ReadXMLDocument(doc, data))
        return false;
    const QDomElement root = doc.documentElement();
    const QString name = LocalName(root);
    if (name != QLatin1String("ServiceExceptionReport") && name != QLatin1String("ExceptionReport"))
        return false;
    QStringList parts;
    const std::function<void(const QDomElement &)> collect = [&](const QDomElement &e) {
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            const QString local = LocalName(c);
            if (local == QLatin1String("ServiceException") || local == QLatin1String("Exception")) {
                QString part = c.text().simplified();
                const QString code = c.attribute(QStringLiteral("code"), c.attribute(QStringLiteral("exceptionCode")));
                if (!code.isEmpty())
                    part = part.isEmpty() ? code : code + QStringLiteral(": ") + part;
                if (!part.isEmpty())
                    parts << part;
            }
            if (parts.size() < 8)
                collect(c);
        }
    };
    collect(root);
    text = parts.isEmpty() ? root.text().simplified() : parts.join(QStringLiteral("; "));
    if (text.isEmpty())
        text = QStringLiteral("(no text)");
    if (text.size() > 500)
        text = text.left(500) + QStringLiteral("...");
    return true;
}

// An answer that reads as text (what a server says in place of a picture): its words without markup, shortened.
bool AnswerText(const QByteArray &data, const QString &type, QString &text)
{
    const QByteArray head = data.left(4096);
    const bool textual = type.startsWith(QLatin1String("text/")) || type.contains(QLatin1String("xml"))
        || type.contains(QLatin1String("html")) || type.contains(QLatin1String("json"));
    if (!textual && (head.contains('\0') || head.isEmpty()))
        return false;
    QString words = QString::fromUtf8(head);
    if (!textual) {
        // Mostly control characters or bytes that are no UTF-8: a binary answer.
        qsizetype odd = 0;
        for (const QChar c : std::as_const(words))
            if (c == QChar::ReplacementCharacter || (c.unicode() < 32 && !c.isSpace()))
                ++odd;
        if (odd * 10 > words.size())
            return false;
    }
    static const QRegularExpression markup(QStringLiteral("<[^>]*>"));
    words.replace(markup, QStringLiteral(" "));
    words = words.simplified();
    if (words.size() > 300)
        words = words.left(300) + QStringLiteral("...");
    text = words;
    return true;
}

// The most pixels an answer's picture may claim: a small answer can claim a huge picture, which is not unpacked.
constexpr qint64 WmsPicturePixelLimit = qint64(32) * 1024 * 1024;

// A picture in a format Qt's readers lack (TIFF ...), read by GDAL from memory; null when it reads none.
QImage ReadPictureWithGdal(const QByteArray &data)
{
    InitGdal();
    static std::atomic<quint64> serial{0};
    const QByteArray path = "/vsimem/wms_answer_" + QByteArray::number(++serial);
    VSILFILE *file = VSIFileFromMemBuffer(path.constData(), reinterpret_cast<GByte *>(const_cast<char *>(data.constData())),
                                          vsi_l_offset(data.size()), FALSE);
    if (!file)
        return QImage();
    VSIFCloseL(file);
    QImage image;
    {
        TGdalMessages messages; // kept from the log: the caller names the failure
        const char *drivers[] = {"GTiff", "PNG", "JPEG", "GIF", "BMP", "WEBP", nullptr};
        std::unique_ptr<GDALDataset> ds(GDALDataset::FromHandle(
            GDALOpenEx(path.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr)));
        const int w = ds ? ds->GetRasterXSize() : 0, h = ds ? ds->GetRasterYSize() : 0;
        const int bands = ds ? ds->GetRasterCount() : 0;
        if (ds && w > 0 && h > 0 && qint64(w) * h <= WmsPicturePixelLimit && bands > 0) {
            QImage rgba(w, h, QImage::Format_RGBA8888);
            if (!rgba.isNull()) {
                rgba.fill(QColor(0, 0, 0, 255));
                // Grey pictures give their one band to red, green and blue.
                std::vector<int> map = bands >= 4 ? std::vector<int>{1, 2, 3, 4}
                    : bands == 3                  ? std::vector<int>{1, 2, 3}
                                                  : std::vector<int>{1, 1, 1};
                if (ds->RasterIO(GF_Read, 0, 0, w, h, rgba.bits(), w, h, GDT_Byte, int(map.size()), map.data(), 4,
                                 rgba.bytesPerLine(), 1, nullptr)
                    == CE_None)
                    image = rgba;
            }
        }
    }
    VSIUnlink(path.constData());
    return image;
}

TWmsFailureSink &FailureSink()
{
    static TWmsFailureSink sink;
    return sink;
}

} // namespace

bool ReadWmsMapAnswer(const QByteArray &data, const QString &contentType, qint32 width, qint32 height, bool opaque,
                      QImage &image, QString &reason)
{
    image = QImage();
    reason.clear();
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        reason = QStringLiteral("the view cannot be asked for (%1 x %2 pixels)").arg(width).arg(height);
        return false;
    }
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (data.isEmpty()) {
        reason = QStringLiteral("the server answered nothing");
        return false;
    }
    QString text;
    if (ExceptionDocumentText(data, text)) {
        reason = QStringLiteral("the server answered with an exception: %1").arg(text);
        return false;
    }
    QImage picture;
    if (!type.startsWith(QLatin1String("text/"))) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        const QSize size = reader.size();
        // A picture far larger than asked is not unpacked (a small answer may claim a huge one).
        if (!size.isValid() || qint64(size.width()) * size.height() <= WmsPicturePixelLimit)
            picture = reader.read();
        if (picture.isNull())
            picture = ReadPictureWithGdal(data);
    }
    if (picture.isNull()) {
        if (AnswerText(data, type, text))
            reason = text.isEmpty() ? QStringLiteral("the server answered no picture")
                                    : QStringLiteral("the server answered no picture: %1").arg(text);
        else
            reason = QStringLiteral("the server's answer is no picture that can be read (%1, %2 bytes)")
                         .arg(type.isEmpty() ? QStringLiteral("no type") : type)
                         .arg(data.size());
        return false;
    }
    if (picture.size() != QSize(width, height))
        picture = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = opaque ? picture.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied)
                   : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return !image.isNull();
}

void SetWmsFailureSink(TWmsFailureSink sink)
{
    FailureSink() = std::move(sink);
}

void ReportWmsFailure(const QString &layer, const QString &server, const QString &reason)
{
    if (FailureSink())
        FailureSink()(layer, server, reason);
}

// ---------------------------------------------------------------------------------------------------------------
// Lists of layers.

class TWMSLayerList : public TComObject, public ITWMSLayers {
public:
    qint32 count() override { return qint32(Items.size()); }
    ComPtr<ITWMSLayer> item(qint32 index) override
    {
        if (index < 0 || index >= count())
            return nullptr;
        return ComPtr<ITWMSLayer>(Items[size_t(index)].get());
    }
    std::vector<ComPtr<TWMSLayer>> Items;
};

// ---------------------------------------------------------------------------------------------------------------
// Dialogs.

namespace {

ComPtr<IMRLanguageManager> LanguageOf(const ComPtr<IUnknown> &kernel)
{
    if (const auto k = kernel.query<IMirelKernel>())
        return k->languageManager();
    return nullptr;
}

QString Text(IMRLanguageManager *lm, const QString &key, const QString &fallback)
{
    return lm && lm->hasText(key) ? lm->getText(key) : fallback;
}

} // namespace

// The information of a WMS server or layer: one row per property.
class TWMSInfoF : public QDialog {
public:
    explicit TWMSInfoF(QWidget *owner)
        : QDialog(owner)
    {
        setObjectName(QStringLiteral("TWMSInfoF"));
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
        QObject::connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
        resize(560, 380);
    }
    void Fill(IMRLanguageManager *lm, const QString &captionKey, const QString &caption,
              const QList<QPair<QString, QString>> &rows)
    {
        setWindowTitle(Text(lm, captionKey, caption));
        btOK->setText(Text(lm, QStringLiteral("btOK"), QStringLiteral("OK")));
        lvInfo->setHeaderLabels({Text(lm, QStringLiteral("txName"), QStringLiteral("Name")),
                                 Text(lm, QStringLiteral("txValue"), QStringLiteral("Value"))});
        for (const auto &[key, value] : rows) {
            auto *item = new QTreeWidgetItem(lvInfo);
            item->setText(0, Text(lm, key, key));
            item->setText(1, value);
        }
    }
    QTreeWidget *lvInfo;
    QPushButton *btOK;
};

// The settings of a WMS server. The password field starts empty: a kept password is never shown; what is typed
// replaces it.
class TWMSSettingsF : public QDialog {
public:
    explicit TWMSSettingsF(QWidget *owner)
        : QDialog(owner)
    {
        setObjectName(QStringLiteral("TWMSSettingsF"));
        auto *form = new QFormLayout;
        cbFormat = new QComboBox(this);
        cbFormat->setObjectName(QStringLiteral("cbFormat"));
        cbFormat->setEditable(true);
        cbUseHTTPAuth = new QCheckBox(this);
        cbUseHTTPAuth->setObjectName(QStringLiteral("cbUseHTTPAuth"));
        eUserName = new QLineEdit(this);
        eUserName->setObjectName(QStringLiteral("eUserName"));
        ePassword = new QLineEdit(this);
        ePassword->setObjectName(QStringLiteral("ePassword"));
        ePassword->setEchoMode(QLineEdit::Password);
        laFormat = new QLabel(this);
        laUserName = new QLabel(this);
        laPassword = new QLabel(this);
        form->addRow(laFormat, cbFormat);
        form->addRow(cbUseHTTPAuth);
        form->addRow(laUserName, eUserName);
        form->addRow(laPassword, ePassword);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(form);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        btOK = new QPushButton(this);
        btOK->setObjectName(QStringLiteral("btOK"));
        btOK->setDefault(true);
        btCancel = new QPushButton(this);
        btCancel->setObjectName(QStringLiteral("btCancel"));
        buttons->addWidget(btOK);
        buttons->addWidget(btCancel);
        layout->addLayout(buttons);
        QObject::connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
        QObject::connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    QComboBox *cbFormat;
    QCheckBox *cbUseHTTPAuth;
    QLineEdit *eUserName, *ePassword;
    QLabel *laFormat, *laUserName, *laPassword;
    QPushButton *btOK, *btCancel;
};

namespace {

HRESULT ShowServerSettings(ITWMSEntry *entry, const ComPtr<IUnknown> &kernel)
{
    if (!entry)
        return E_POINTER;
    const ComPtr<IMRLanguageManager> lm = LanguageOf(kernel);
    TWMSSettingsF form(nullptr);
    form.setWindowTitle(Text(lm.get(), QStringLiteral("caWMSSettings"), QStringLiteral("WMS settings")));
    form.laFormat->setText(Text(lm.get(), QStringLiteral("caWMSFormat"), QStringLiteral("Picture format")));
    form.cbUseHTTPAuth->setText(Text(lm.get(), QStringLiteral("caWMSUseHTTPAuth"), QStringLiteral("HTTP authentication")));
    form.laUserName->setText(Text(lm.get(), QStringLiteral("caWMSUserName"), QStringLiteral("User")));
    form.laPassword->setText(Text(lm.get(), QStringLiteral("caWMSPassword"), QStringLiteral("Password")));
    form.btOK->setText(Text(lm.get(), QStringLiteral("btOK"), QStringLiteral("OK")));
    form.btCancel->setText(Text(lm.get(), QStringLiteral("btCancel"), QStringLiteral("Cancel")));
    form.cbFormat->addItems(entry->formats());
    form.cbFormat->setCurrentText(entry->defFormat());
    form.cbUseHTTPAuth->setChecked(entry->useHTTPAuth());
    form.eUserName->setText(entry->userName());
    if (!entry->password().isEmpty())
        form.ePassword->setPlaceholderText(Text(lm.get(), QStringLiteral("txWMSPasswordKept"), QStringLiteral("(kept)")));
    if (ShowModal(&form) != mrOk)
        return S_FALSE;
    const QString typed = form.ePassword->text();
    const QString kept = entry->password();
    entry->setDefFormat(form.cbFormat->currentText().trimmed());
    entry->setUseHTTPAuth(form.cbUseHTTPAuth->isChecked());
    entry->setUserName(form.eUserName->text().trimmed());
    entry->setPassword(typed.isEmpty() ? kept : typed);
    return S_OK;
}

} // namespace

class TWMSServerSource : public TComObject, public IMRWMSServerDialogs {
public:
    explicit TWMSServerSource(TWMSEntry *entry) : FEntry(entry) {}
    void Detach() { FEntry = nullptr; }
    HRESULT information(const ComPtr<IUnknown> &kernel) override
    {
        if (!FEntry)
            return E_POINTER;
        const ComPtr<IMRLanguageManager> lm = LanguageOf(kernel);
        const TWmsCapabilities &caps = FEntry->Capabilities();
        TWMSInfoF form(nullptr);
        form.Fill(lm.get(), QStringLiteral("caWMSInfo"), QStringLiteral("WMS information"),
                  {{QStringLiteral("txWMSAddress"), FEntry->address()},
                   {QStringLiteral("txWMSCaption"), caps.Title},
                   {QStringLiteral("txWMSVersion"), caps.Version},
                   {QStringLiteral("txWMSFormats"), caps.Formats.join(QStringLiteral(", "))},
                   {QStringLiteral("txWMSLayers"), QString::number(caps.Layers.size())},
                   {QStringLiteral("txWMSUser"), FEntry->useHTTPAuth() ? FEntry->userName() : QString()}});
        ShowModal(&form);
        return S_OK;
    }
    HRESULT settings(const ComPtr<IUnknown> &kernel) override { return ShowServerSettings(FEntry, kernel); }

private:
    TWMSEntry *FEntry;
};

// The data source object of a layer: its dialogs and its pictures.
class TWMSLayerSource : public TComObject, public IMRWMSLayerDialogs, public IMRWmsMap {
public:
    TWMSLayerSource(TWMSLayer *layer, const TWmsServerStatePtr &state, const TWmsLayerInfo &info)
        : FLayer(layer), FState(state), FName(info.Name), FTitle(info.Title), FBoxes(info.Boxes), FSystems(info.Systems)
    {
    }
    void Detach()
    {
        QMutexLocker lock(&FLock);
        FLayer = nullptr;
    }

    HRESULT information(const ComPtr<IUnknown> &kernel) override
    {
        const ComPtr<IMRLanguageManager> lm = LanguageOf(kernel);
        QList<QPair<QString, QString>> rows{{QStringLiteral("txWMSTitle"), FTitle}, {QStringLiteral("txWMSName"), FName}};
        {
            QMutexLocker lock(&FState->Lock);
            rows << qMakePair(QStringLiteral("txWMSAddress"), FState->Address);
        }
        for (const TWmsBox &b : FBoxes)
            rows << qMakePair(QStringLiteral("txWMSBox"), QStringLiteral("%1: %2, %3 - %4, %5")
                                                               .arg(b.CS)
                                                               .arg(b.X1, 0, 'g', 12)
                                                               .arg(b.Y1, 0, 'g', 12)
                                                               .arg(b.X2, 0, 'g', 12)
                                                               .arg(b.Y2, 0, 'g', 12));
        TWMSInfoF form(nullptr);
        form.Fill(lm.get(), QStringLiteral("caWMSLayerInfo"), QStringLiteral("WMS layer"), rows);
        ShowModal(&form);
        return S_OK;
    }
    HRESULT settings(const ComPtr<IUnknown> &kernel) override
    {
        ComPtr<ITWMSEntry> server;
        {
            QMutexLocker lock(&FLock);
            if (FLayer)
                server = FLayer->server();
        }
        return ShowServerSettings(server.get(), kernel);
    }

    bool getMap(const TWmsMapRequest &request, const std::function<bool()> &aborted, QImage &image) override;
    ComPtr<ITWMSLayer> wmsLayer() override
    {
        QMutexLocker lock(&FLock);
        return FLayer ? ComPtr<ITWMSLayer>(static_cast<ITWMSLayer *>(FLayer)) : ComPtr<ITWMSLayer>();
    }
    QString lastError() override
    {
        QMutexLocker lock(&FLock);
        return FLastError;
    }

private:
    bool Fail(const QString &reason)
    {
        const bool stopped = reason == StoppedText();
        bool report = false;
        QString address;
        {
            QMutexLocker lock(&FLock);
            FLastError = reason;
            // A failure is told once, and again when the server's answer changes; a stopped request is none.
            if (!stopped && reason != FReportedError) {
                FReportedError = reason;
                report = true;
            }
        }
        {
            QMutexLocker lock(&FState->Lock);
            address = FState->Address;
        }
        // Pictures are asked for on drawing threads; the log is written on the GUI thread.
        const QString text = QStringLiteral("%1: %2").arg(FName, reason);
        const QString name = FName;
        const auto tell = [text, report, name, address, reason] {
            PlatformLog(48, QStringLiteral("ITWMSLayer"), text);
            if (report)
                ReportWmsFailure(name, address, reason);
        };
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread())
            tell();
        else
            QMetaObject::invokeMethod(app, tell, Qt::QueuedConnection);
        return false;
    }
    static QString StoppedText() { return QStringLiteral("the request was stopped"); }
    // One GetMap; a null image and the reason when it fails.
    QImage Fetch(const QString &srs, double hMin, double vMin, double hMax, double vMax, qint32 width, qint32 height,
                 const std::function<bool()> &aborted, QString &error);

    QMutex FLock;
    TWMSLayer *FLayer;
    TWmsServerStatePtr FState;
    const QString FName, FTitle;
    const QList<TWmsBox> FBoxes;
    const QStringList FSystems;
    QString FLastError, FReportedError;
    TWmsMapRequest FLastRequest;
    QImage FLastImage;
};

QImage TWMSLayerSource::Fetch(const QString &srs, double hMin, double vMin, double hMax, double vMax, qint32 width,
                              qint32 height, const std::function<bool()> &aborted, QString &error)
{
    QString address, userPwd, format, version;
    TColor bk;
    bool transparent;
    {
        QMutexLocker lock(&FState->Lock);
        address = FState->Address;
        version = FState->Version;
        if (FState->UseHTTPAuth && !FState->UserName.isEmpty())
            userPwd = FState->UserName + QLatin1Char(':') + FState->Password;
        format = FState->Format.isEmpty() ? QStringLiteral("image/png") : FState->Format;
        bk = FState->BkColor;
        transparent = (FState->Flags1 & 1) != 0;
    }
    // Values are encoded, but for the characters servers expect as they stand ("EPSG:4326", "image/png").
    const auto enc = [](const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s, ":/,")); };
    const auto num = [](double v) { return QString::number(v, 'g', 17); };
    const QString bgColor = QStringLiteral("0x%1%2%3")
                                .arg(bk & 0xFF, 2, 16, QLatin1Char('0'))
                                .arg((bk >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                .arg((bk >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                                .toUpper();
    // Version 1.3.0 names the system CRS (the versions before SRS) and gives the box in the axis order of the
    // system's definition.
    const bool v130 = version.startsWith(QLatin1String("1.3"));
    const QStringList box = WmsLatitudeFirst(srs, version) ? QStringList{num(vMin), num(hMin), num(vMax), num(hMax)}
                                                           : QStringList{num(hMin), num(vMin), num(hMax), num(vMax)};
    // Put together piece by piece: the percent signs of the encoded values must not meet QString::arg.
    const QString query = QStringLiteral("SERVICE=WMS&VERSION=") + enc(version) + QStringLiteral("&REQUEST=GetMap&LAYERS=")
        + enc(FName) + QStringLiteral("&STYLES=&") + (v130 ? QStringLiteral("CRS=") : QStringLiteral("SRS=")) + enc(srs)
        + QStringLiteral("&BBOX=") + box.join(QLatin1Char(',')) + QStringLiteral("&WIDTH=") + QString::number(width)
        + QStringLiteral("&HEIGHT=") + QString::number(height) + QStringLiteral("&FORMAT=") + enc(format)
        + QStringLiteral("&TRANSPARENT=") + (transparent ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
        + QStringLiteral("&BGCOLOR=") + bgColor;
    // A picture is at most its pixels' bytes, with room for a poorly compressed format's overhead.
    const qint64 limit = qint64(width) * height * 4 + 16 * 1024 * 1024;
    const TWmsAnswer answer = WmsGet(WmsRequestUrl(address, query), userPwd, limit, aborted);
    if (answer.Cancelled) {
        error = StoppedText();
        return QImage();
    }
    if (!answer.Error.isEmpty()) {
        // The server's own words beside the HTTP failure, when it sent any.
        QImage unused;
        QString said;
        if (!answer.Data.isEmpty() && !ReadWmsMapAnswer(answer.Data, answer.ContentType, width, height, true, unused, said))
            error = answer.Error + QStringLiteral(" (") + said + QLatin1Char(')');
        else
            error = answer.Error;
        return QImage();
    }
    QImage picture;
    if (!ReadWmsMapAnswer(answer.Data, answer.ContentType, width, height, !transparent, picture, error))
        return QImage();
    return picture;
}

bool TWMSLayerSource::getMap(const TWmsMapRequest &request, const std::function<bool()> &aborted, QImage &image)
{
    image = QImage();
    {
        QMutexLocker lock(&FLock);
        if (request == FLastRequest && !FLastImage.isNull()) {
            image = FLastImage;
            return true;
        }
    }
    if (request.Width <= 0 || request.Height <= 0 || request.Width > 16384 || request.Height > 16384
        || !(request.HMax > request.HMin) || !(request.VMax > request.VMin))
        return Fail(QStringLiteral("the view cannot be asked for (%1 x %2 pixels)").arg(request.Width).arg(request.Height));
    {
        QMutexLocker lock(&FState->Lock);
        if (!IsWmsAddress(FState->Address))
            return Fail(QStringLiteral("a WMS address starts with http:// or https://"));
    }
    if (FName.isEmpty() || FName == WMS_NONAME_LAYER)
        return Fail(QStringLiteral("the layer has no name and cannot be asked for a picture"));
    // The system asked: the view's own when the layer offers it (by a box or in its list, its parents' included),
    // else the server's chosen one when the layer offers that, else the first the layer offers.
    qint32 preferred = 0;
    {
        QMutexLocker lock(&FState->Lock);
        preferred = FState->CSID;
    }
    QStringList offered;
    for (const TWmsBox &b : FBoxes)
        if ((b.Kind & 0xFFF) == 1)
            offered << b.CS;
    offered << FSystems;
    QString srs;
    QString nearest;
    qint32 nearestId = 0;
    for (const QString &cs : std::as_const(offered)) {
        const qint32 id = AnyCoordSysIdOfIdentifier(cs);
        if (id == 0 || id == -1)
            continue;
        if (id == request.CSCode) {
            srs = cs;
            break;
        }
        TCoordSysDef known;
        if (!Systems().FindSystem(id, known))
            continue;
        if (nearestId == 0 || (id == preferred && nearestId != preferred)) {
            nearest = cs;
            nearestId = id;
        }
    }
    if (srs.isEmpty() && nearestId == 0) {
        srs = IdentifierOf(request.CSCode);
        if (srs.isEmpty())
            return Fail(QStringLiteral("the view's coordinate system %1 is not known").arg(request.CSCode));
    }
    const qint32 w = request.Width, h = request.Height;
    const double uh = (request.HMax - request.HMin) / w, uv = (request.VMax - request.VMin) / h;
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    QString error;
    if (!srs.isEmpty()) {
        const QImage picture = Fetch(srs, request.HMin, request.VMin, request.HMax, request.VMax, w, h, aborted, error);
        if (picture.isNull())
            return Fail(error);
        result = picture.mirrored(!request.HRight, !request.VUp);
    } else {
        // Asked in the layer's system and turned into the view's, pixel by pixel.
        TCoordSysDef viewDef, layerDef;
        if (!Systems().FindSystem(request.CSCode, viewDef) || !Systems().FindSystem(nearestId, layerDef))
            return Fail(QStringLiteral("the view's coordinate system %1 is not known").arg(request.CSCode));
        TMRPointTransformation toLayer(viewDef, layerDef);
        // The view's outline in the layer's system.
        std::vector<double> hs, vs;
        const int steps = 32;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            for (const auto &[ph, pv] : {std::pair{request.HMin + t * (request.HMax - request.HMin), request.VMin},
                                         std::pair{request.HMin + t * (request.HMax - request.HMin), request.VMax},
                                         std::pair{request.HMin, request.VMin + t * (request.VMax - request.VMin)},
                                         std::pair{request.HMax, request.VMin + t * (request.VMax - request.VMin)}}) {
                double a = ph, b = pv;
                if (toLayer.transform(a, b) == 0) {
                    hs.push_back(a);
                    vs.push_back(b);
                }
            }
        }
        if (hs.empty())
            return Fail(QStringLiteral("the view lies outside the systems the layer offers"));
        const double lh1 = *std::min_element(hs.begin(), hs.end()), lh2 = *std::max_element(hs.begin(), hs.end());
        const double lv1 = *std::min_element(vs.begin(), vs.end()), lv2 = *std::max_element(vs.begin(), vs.end());
        const QImage picture = Fetch(nearest, lh1, lv1, lh2, lv2, w, h, aborted, error);
        if (picture.isNull())
            return Fail(error);
        result.fill(Qt::transparent);
        const double luh = (lh2 - lh1) / w, luv = (lv2 - lv1) / h;
        std::vector<double> rh(static_cast<size_t>(w)), rv(static_cast<size_t>(w));
        for (qint32 y = 0; y < h; ++y) {
            if (aborted && aborted())
                return Fail(StoppedText());
            const double v = request.VUp ? request.VMax - (y + 0.5) * uv : request.VMin + (y + 0.5) * uv;
            for (qint32 x = 0; x < w; ++x) {
                rh[size_t(x)] = request.HRight ? request.HMin + (x + 0.5) * uh : request.HMax - (x + 0.5) * uh;
                rv[size_t(x)] = v;
            }
            toLayer.transformPoints(rh.data(), rv.data(), w);
            auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
            for (qint32 x = 0; x < w; ++x) {
                const double sx = (rh[size_t(x)] - lh1) / luh, sy = (lv2 - rv[size_t(x)]) / luv;
                if (!std::isfinite(sx) || !std::isfinite(sy) || sx < 0 || sy < 0 || sx >= w || sy >= h)
                    continue;
                line[x] = picture.pixel(int(sx), int(sy));
            }
        }
    }
    QMutexLocker lock(&FLock);
    FLastError.clear();
    FReportedError.clear();
    FLastRequest = request;
    FLastImage = result;
    image = result;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

TWMSLayer::TWMSLayer(TWMSEntry *server, const TWmsServerStatePtr &state, const TWmsLayerInfo &info)
    : FServer(server), FInfo(info)
{
    FName = info.Name.isEmpty() ? WMS_NONAME_LAYER : info.Name;
    FCaption = info.Title;
    FSublayers = MakeCom<TWMSLayerList>();
    for (const TWmsLayerInfo &sub : info.Layers)
        FSublayers->Items.push_back(MakeCom<TWMSLayer>(server, state, sub));
    FSource = ComPtr<IUnknown>(static_cast<IMRWmsMap *>(MakeCom<TWMSLayerSource>(this, state, info).get()));
    if (FCsID == 0 && !info.Boxes.isEmpty())
        FCsID = CoordSysIdOfIdentifier(info.Boxes.first().CS, BuiltInCoordSystems());
}

TWMSLayer::~TWMSLayer()
{
    Detach();
}

void TWMSLayer::Detach()
{
    FServer = nullptr;
    if (auto *source = dynamic_cast<TWMSLayerSource *>(FSource.get()))
        source->Detach();
    if (FSublayers)
        for (auto &l : FSublayers->Items)
            l->Detach();
}

ComPtr<IUnknown> TWMSLayer::dataSource()
{
    return FSource;
}

ComPtr<ITWMSLayers> TWMSLayer::sublayers()
{
    return ComPtr<ITWMSLayers>(FSublayers);
}

ComPtr<ITWMSEntry> TWMSLayer::server()
{
    return FServer ? ComPtr<ITWMSEntry>(static_cast<ITWMSEntry *>(FServer)) : nullptr;
}

HRESULT TWMSLayer::boundingBox(qint32 index, qint32 &kind, QString &csIdentifier, double &x1, double &y1, double &x2,
                               double &y2)
{
    if (index < 0 || index >= FInfo.Boxes.size())
        return DISP_E_BADINDEX;
    const TWmsBox &b = FInfo.Boxes[index];
    kind = b.Kind;
    csIdentifier = b.CS;
    x1 = b.X1;
    y1 = b.Y1;
    x2 = b.X2;
    y2 = b.Y2;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------

TWMSEntry::TWMSEntry()
    : FState(std::make_shared<TWmsServerState>())
{
    FLayers = MakeCom<TWMSLayerList>();
}

TWMSEntry::~TWMSEntry()
{
    for (auto &l : FLayers->Items)
        l->Detach();
    if (auto *source = dynamic_cast<TWMSServerSource *>(FSource.get()))
        source->Detach();
}

ComPtr<IUnknown> TWMSEntry::dataSource()
{
    if (!FSource)
        FSource = ComPtr<IUnknown>(static_cast<IMRWMSServerDialogs *>(MakeCom<TWMSServerSource>(this).get()));
    return FSource;
}

namespace {

// Calls Visit for each layer of the list and of its sublayers, depth first.
void ForEachWmsLayer(const ComPtr<ITWMSLayers> &List, const std::function<void(ITWMSLayer *)> &Visit)
{
    for (qint32 i = 0; List && i < List->count(); ++i)
        if (const ComPtr<ITWMSLayer> layer = List->item(i)) {
            Visit(layer.get());
            ForEachWmsLayer(layer->sublayers(), Visit);
        }
}

} // namespace

namespace {

// Capabilities read in the background for an address (the dialog's), kept a short while for the entry made of
// them, so that it is not asked again on the GUI thread.
struct TCapabilitiesKept {
    QString Key;
    TWmsCapabilities Capabilities;
    qint64 Time = 0;
};
QMutex &KeptCapabilitiesLock()
{
    static QMutex lock;
    return lock;
}
QList<TCapabilitiesKept> &KeptCapabilities()
{
    static QList<TCapabilitiesKept> kept;
    return kept;
}
QString KeptKey(const TWmsConnectParams &params)
{
    return params.Address.trimmed() + QLatin1Char('\n') + params.Version + QLatin1Char('\n') + params.UserPwd;
}

} // namespace

TWmsConnectParams TWMSEntry::ConnectParams() const
{
    TWmsConnectParams params;
    QMutexLocker lock(&FState->Lock);
    params.Address = FState->Address;
    params.Version = FState->Version;
    if (FState->UseHTTPAuth && !FState->UserName.isEmpty())
        params.UserPwd = FState->UserName + QLatin1Char(':') + FState->Password;
    return params;
}

TWmsCapabilities TWMSEntry::ReadCapabilities(const TWmsConnectParams &params, const std::function<bool()> &cancelled)
{
    if (params.Address.trimmed().isEmpty())
        throw Exception(QStringLiteral("the server has no address"));
    if (!IsWmsAddress(params.Address))
        throw Exception(QStringLiteral("a WMS address starts with http:// or https://"));
    const QByteArray doc = WmsFetch(
        WmsRequestUrl(params.Address, QStringLiteral("SERVICE=WMS&VERSION=%1&REQUEST=GetCapabilities").arg(params.Version)),
        params.UserPwd, WMS_CAPABILITIES_LIMIT, cancelled);
    if (cancelled && cancelled())
        throw Exception(QStringLiteral("the request was stopped"));
    return ParseWmsCapabilities(doc);
}

void TWMSEntry::KeepCapabilities(const TWmsConnectParams &params, const TWmsCapabilities &caps)
{
    QMutexLocker lock(&KeptCapabilitiesLock());
    QList<TCapabilitiesKept> &kept = KeptCapabilities();
    const QString key = KeptKey(params);
    kept.removeIf([&key](const TCapabilitiesKept &k) { return k.Key == key; });
    kept.append({key, caps, QDateTime::currentMSecsSinceEpoch()});
    while (kept.size() > 4)
        kept.removeFirst();
}

bool TWMSEntry::TakeKeptCapabilities(const TWmsConnectParams &params, TWmsCapabilities &caps)
{
    QMutexLocker lock(&KeptCapabilitiesLock());
    QList<TCapabilitiesKept> &kept = KeptCapabilities();
    const QString key = KeptKey(params);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (qsizetype i = 0; i < kept.size(); ++i)
        if (kept[i].Key == key && now - kept[i].Time < 120000) {
            caps = kept.takeAt(i).Capabilities;
            return true;
        }
    return false;
}

void TWMSEntry::connect(qint32)
{
    const TWmsConnectParams params = ConnectParams();
    if (params.Address.trimmed().isEmpty())
        throw EOleError(QStringLiteral("WMS: the server has no address"), E_INVALIDARG);
    if (!IsWmsAddress(params.Address))
        throw EOleError(QStringLiteral("%1: a WMS address starts with http:// or https://").arg(params.Address), E_INVALIDARG);
    TWmsCapabilities caps;
    // What the dialog read a moment ago for the same address is taken as it stands.
    if (TakeKeptCapabilities(params, caps)) {
        ConnectWith(caps);
        return;
    }
    try {
        InitGdal();
        caps = ReadCapabilities(params, {});
    } catch (const Exception &e) {
        PlatformLog(16, QStringLiteral("ITWMSEntry"), QStringLiteral("%1: %2").arg(params.Address, e.Message()));
        throw EOleError(QStringLiteral("%1: %2").arg(params.Address, e.Message()), E_FAIL);
    }
    ConnectWith(caps);
}

void TWMSEntry::ConnectWith(const TWmsCapabilities &caps)
{
    FConnecting = false;
    for (auto &l : FLayers->Items)
        l->Detach();
    FLayers = MakeCom<TWMSLayerList>();
    for (const TWmsLayerInfo &info : caps.Layers)
        FLayers->Items.push_back(MakeCom<TWMSLayer>(this, FState, info));
    FCapabilities = caps;
    {
        QMutexLocker lock(&FState->Lock);
        // A server answers in the version it has nearest the one asked; pictures are asked in that one.
        if (WMS_VERSIONS.contains(caps.Version))
            FState->Version = caps.Version;
        if (FState->Format.isEmpty() || (!caps.Formats.isEmpty() && !caps.Formats.contains(FState->Format)))
            FState->Format = caps.Formats.contains(QStringLiteral("image/png")) || caps.Formats.isEmpty()
                ? QStringLiteral("image/png")
                : caps.Formats.first();
    }
    if (FCaption.isEmpty())
        FCaption = caps.Title;
    FConnected = true;
    // The layers a stored project showed are connected again, as the user had connected them.
    if (!FLayersToConnect.isEmpty()) {
        const QStringList wanted = std::exchange(FLayersToConnect, {});
        ForEachWmsLayer(ComPtr<ITWMSLayers>(FLayers.get()), [&](ITWMSLayer *Layer) {
            if (wanted.contains(Layer->name()))
                Layer->connect(0);
        });
    }
}

QStringList TWMSEntry::ConnectedLayerNames() const
{
    // Not connected (the server did not answer, or has not yet): the layers the project named stay named.
    if (!FConnected)
        return FLayersToConnect;
    QStringList names;
    if (FLayers)
        ForEachWmsLayer(ComPtr<ITWMSLayers>(FLayers.get()), [&](ITWMSLayer *Layer) {
            if (Layer->connected())
                names << Layer->name();
        });
    return names;
}

void TWMSEntry::disconnect()
{
    for (auto &l : FLayers->Items)
        l->Detach();
    FLayers = MakeCom<TWMSLayerList>();
    FConnected = false;
}

ComPtr<ITWMSLayers> TWMSEntry::layers()
{
    return ComPtr<ITWMSLayers>(FLayers);
}

#define WMS_STATE_GET(field) \
    QMutexLocker lock(&FState->Lock); \
    return FState->field;
#define WMS_STATE_SET(field, value) \
    QMutexLocker lock(&FState->Lock); \
    FState->field = value;

QString TWMSEntry::address() { WMS_STATE_GET(Address) }
void TWMSEntry::setAddress(const QString &address)
{
    // A user and password written into the address ("http://user:password@host/...") are taken out of it: the user
    // becomes the entry's user (unless it has one) and the password goes to the credential store.
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)([^/@:]*)(?::([^/@]*))?@"));
    QString cleaned = address.trimmed();
    QString user, password;
    const QRegularExpressionMatch m = userInfo.match(cleaned);
    if (m.hasMatch()) {
        user = QUrl::fromPercentEncoding(m.captured(2).toUtf8());
        password = QUrl::fromPercentEncoding(m.captured(3).toUtf8());
        cleaned = m.captured(1) + cleaned.mid(m.capturedEnd(0));
    }
    {
        QMutexLocker lock(&FState->Lock);
        FState->Address = cleaned;
        if (m.hasMatch() && FState->UserName.isEmpty())
            FState->UserName = user;
        if (m.hasMatch())
            FState->UseHTTPAuth = true;
    }
    ReadPassword();
    if (!password.isEmpty())
        setPassword(password);
}
bool TWMSEntry::useHTTPAuth() { WMS_STATE_GET(UseHTTPAuth) }
void TWMSEntry::setUseHTTPAuth(bool use) { WMS_STATE_SET(UseHTTPAuth, use) }
QString TWMSEntry::userName() { WMS_STATE_GET(UserName) }
void TWMSEntry::setUserName(const QString &name)
{
    {
        WMS_STATE_SET(UserName, name)
    }
    ReadPassword();
}
QString TWMSEntry::password() { WMS_STATE_GET(Password) }
QString TWMSEntry::version() { WMS_STATE_GET(Version) }
void TWMSEntry::setVersion(const QString &version)
{
    WMS_STATE_SET(Version, WMS_VERSIONS.contains(version.trimmed()) ? version.trimmed() : WMS_VERSIONS.first())
}
void TWMSEntry::setCsID(qint32 id)
{
    TDataEntryImpl::setCsID(id);
    WMS_STATE_SET(CSID, id)
}
QString TWMSEntry::defFormat() { WMS_STATE_GET(Format) }
void TWMSEntry::setDefFormat(const QString &format) { WMS_STATE_SET(Format, format) }
TColor TWMSEntry::defBkColor() { WMS_STATE_GET(BkColor) }
void TWMSEntry::setDefBkColor(TColor color) { WMS_STATE_SET(BkColor, color) }
qint32 TWMSEntry::defFlags1() { WMS_STATE_GET(Flags1) }
void TWMSEntry::setDefFlags1(qint32 flags) { WMS_STATE_SET(Flags1, flags) }
qint32 TWMSEntry::defFlags2() { WMS_STATE_GET(Flags2) }
void TWMSEntry::setDefFlags2(qint32 flags) { WMS_STATE_SET(Flags2, flags) }

void TWMSEntry::setPassword(const QString &password)
{
    QString address, user;
    {
        QMutexLocker lock(&FState->Lock);
        FState->Password = password;
        address = FState->Address;
        user = FState->UserName;
    }
    const QString account = WmsCredentialAccount(address, user);
    if (password.isEmpty())
        CredentialStore().DeleteSecret(PASSWORD_SERVICE, account);
    else if (!CredentialStore().StoreSecret(PASSWORD_SERVICE, account, password))
        PlatformLog(48, QStringLiteral("ITWMSEntry"),
                    QStringLiteral("%1: the password could not be kept in the credential store").arg(address));
}

void TWMSEntry::ReadPassword()
{
    QString address, user;
    {
        QMutexLocker lock(&FState->Lock);
        address = FState->Address;
        user = FState->UserName;
    }
    QString secret;
    if (address.isEmpty() || !CredentialStore().ReadSecret(PASSWORD_SERVICE, WmsCredentialAccount(address, user), secret))
        secret.clear();
    QMutexLocker lock(&FState->Lock);
    FState->Password = secret;
}
