/*
 * Helpers shared by dialogs: they put translated texts on controls, format and parse numbers,
 * refuse a typed value, and make colours and patterns by painting into small images. The parsers
 * report failure through their return value and write the caller's variable only on success, so a
 * dialog keeps its old value and can call RefuseEdit. The two row colours both come from
 * ColorOverWhite. TPaintBox draws its picture first and its callback second, in the same order on
 * the screen and into an image.
 */
#include "symboleditor/dialogs/uDialogTools.h"

#include "foundation/uConvertTools.h"
#include "foundation/uSysColors.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uDataConvertMR.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTabWidget>
#include <cmath>

void ApplyText(IMRLanguageManager *Language, QWidget *Control, const QString &Key)
{
    if (!Language || !Control)
        return;
    const QString text = Language->getText(Key);
    if (auto *b = qobject_cast<QAbstractButton *>(Control))
        b->setText(text);
    else if (auto *l = qobject_cast<QLabel *>(Control))
        l->setText(text);
    else if (auto *g = qobject_cast<QGroupBox *>(Control))
        g->setTitle(text);
    else
        Control->setWindowTitle(text);
}

void ApplyText(IMRLanguageManager *Language, QAction *Action, const QString &Key)
{
    if (Language && Action)
        Action->setText(Language->getText(Key));
}

void ApplyCaption(IMRLanguageManager *Language, QWidget *Form, const QString &Key)
{
    if (Language && Form)
        Form->setWindowTitle(Language->getText(Key));
}

QString LangText(IMRLanguageManager *Language, const QString &Key)
{
    return Language ? Language->getText(Key) : Key;
}

QString NumberText(double Value)
{
    // NaN and the infinities have no digits to put into the patterns below, so they are converted
    // without one.
    if (!std::isfinite(Value))
        return FloatToStr(Value);
    if (std::fabs(Value) >= 1e10) // beyond ten significant digits: the general format
        return FormatFloat(QStringLiteral("0.#########E+00"), Value);
    return FormatFloat(QStringLiteral("#,##0.000"), Value);
}

bool TextToNumber(IDataConvertMR *Convert, const QString &Text, double &Value)
{
    double v = 0;
    const qint32 rc = Convert ? Convert->TextToDouble(Text, v) : TDataConvertMR::ParseDouble(Text, v);
    if (rc != DC_OK || !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

bool TextToColorValue(IDataConvertMR *Convert, const QString &Text, quint32 &Value)
{
    qint32 v = 0;
    const qint32 rc = Convert ? Convert->TextToInteger(Text, v) : TDataConvertMR::ParseInteger(Text, v);
    if (rc == DC_OK) {
        // A negative integer wraps into the unsigned range: -1 becomes 4294967295 (0xFFFFFFFF).
        Value = quint32(v);
        return true;
    }
    try {
        Value = quint32(TextToInt(Text));
        return true;
    } catch (const EConvertError &) {
        return false;
    }
}

void RefuseEdit(IMRLanguageManager *Language, QWidget *Owner, QLineEdit *Edit, const QString &Key,
                const QStringList &Args)
{
    MessageBox(Owner, FormatMessage(LangText(Language, Key), Args), QString(), MB_ICONERROR);
    if (Edit) {
        Edit->selectAll();
        Edit->setFocus();
    }
}

QImage Checkerboard(int Width, int Height)
{
    // A QImage without width or height is null and has no lines to write, so each side is at least
    // one pixel.
    QImage image(qMax(Width, 1), qMax(Height, 1), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = (((x / 8) + (y / 8)) % 2 == 0) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    return image;
}

TColor ColorOverWhite(TColor Color, quint8 Alpha)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::white);
    {
        QPainter p(&pixel);
        QColor c = ColorToQColor(ColorToRGB(Color));
        c.setAlpha(Alpha);
        // The rectangle is clipped to the single pixel. Black at alpha 25 leaves 255 - 25 = 230 in
        // each channel.
        p.fillRect(QRectF(0, 0, 10, 10), c);
    }
    return QColorToColor(QColor(pixel.pixel(0, 0)));
}

TColor SelectRowColor()
{
    return ColorOverWhite(clHighlight, 25);
}

TColor GroupRowColor()
{
    return ColorOverWhite(clBtnFace, 75);
}

TPaintBox::TPaintBox(QWidget *Parent)
    : QWidget(Parent)
{
}

QImage TPaintBox::Grab()
{
    // Where neither the picture nor OnPaint draws, the image stays transparent, while on the
    // screen the widget's background shows there.
    QImage image(qMax(width(), 1), qMax(height(), 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    if (!Picture.isNull())
        p.drawImage(0, 0, Picture);
    if (OnPaint)
        OnPaint(p);
    return image;
}

void TPaintBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!Picture.isNull())
        p.drawImage(0, 0, Picture);
    if (OnPaint)
        OnPaint(p);
}

void TPaintBox::mousePressEvent(QMouseEvent *Event)
{
    // With a handler the event counts as accepted unless the handler ignores it; without one
    // QWidget ignores it, and it goes on to the parent widget.
    if (OnMouseDown)
        OnMouseDown(Event);
    else
        QWidget::mousePressEvent(Event);
}

