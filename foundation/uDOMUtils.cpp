#include "foundation/uDOMUtils.h"

#include "outside/uMRCoClasses.h"
#include "platform/uSysUtils.h"

#include <QCursor>
#include <QDomAttr>
#include <QDomNamedNodeMap>

namespace {
enum : int {
    kfLeft = 1,
    kfRight = 2,
    kfShift = 4,
    kfCtrl = 8,
    kfMiddle = 16,
};

// The number format of XML attributes for one conversion: '.' as the decimal separator, and a thousands
// separator that cannot be taken for it.
class TXmlNumberFormat {
public:
    TXmlNumberFormat()
        : FDecimal(FormatSettings().DecimalSeparator)
        , FThousand(FormatSettings().ThousandSeparator)
    {
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        if (FThousand == QLatin1Char('.'))
            FormatSettings().ThousandSeparator = QLatin1Char(',');
    }
    ~TXmlNumberFormat()
    {
        FormatSettings().DecimalSeparator = FDecimal;
        FormatSettings().ThousandSeparator = FThousand;
    }
    TXmlNumberFormat(const TXmlNumberFormat &) = delete;
    TXmlNumberFormat &operator=(const TXmlNumberFormat &) = delete;

private:
    QChar FDecimal;
    QChar FThousand;
};

bool IsNameStartChar(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char(':');
}

bool IsNameChar(QChar c)
{
    return IsNameStartChar(c) || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')
        || c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining;
}

// The DOM accepts any text as an element name and would write a file that no reader accepts; a name that XML
// does not allow is refused here instead.
void CheckElementName(const QString &name)
{
    bool ok = !name.isEmpty() && IsNameStartChar(name.at(0));
    for (qsizetype i = 1; ok && i < name.size(); ++i)
        ok = IsNameChar(name.at(i));
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid element name").arg(name));
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Key-state flags

int MouseButtonToKeyFlags(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return kfLeft;
    case Qt::RightButton: return kfRight;
    case Qt::MiddleButton: return kfMiddle;
    default: return 0;
    }
}

int ShiftStateToKeyFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    int flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= kfShift;
    if (modifiers & Qt::ControlModifier)
        flags |= kfCtrl;
    if (buttons & Qt::LeftButton)
        flags |= kfLeft;
    if (buttons & Qt::RightButton)
        flags |= kfRight;
    if (buttons & Qt::MiddleButton)
        flags |= kfMiddle;
    return flags;
}

Qt::MouseButton KeyFlagsToMouseButton(int flags)
{
    if (flags & kfMiddle)
        return Qt::MiddleButton;
    if (flags & kfRight)
        return Qt::RightButton;
    return Qt::LeftButton;
}

void KeyFlagsToShiftState(int flags, Qt::KeyboardModifiers &modifiers, Qt::MouseButtons &buttons)
{
    modifiers = Qt::NoModifier;
    buttons = Qt::NoButton;
    if (flags & kfLeft)
        buttons |= Qt::LeftButton;
    if (flags & kfRight)
        buttons |= Qt::RightButton;
    if (flags & kfMiddle)
        buttons |= Qt::MiddleButton;
    if (flags & kfCtrl)
        modifiers |= Qt::ControlModifier;
    if (flags & kfShift)
        modifiers |= Qt::ShiftModifier;
}

void NudgeMouseCursor()
{
    const QPoint p = QCursor::pos();
    QCursor::setPos(p + QPoint(1, 1));
    QCursor::setPos(p);
}

// ---------------------------------------------------------------------------------------------------------------
// Child nodes and attributes

bool HasChildNode(const QDomNode &node, const QString &name)
{
    return !FindChildNode(node, name).isNull();
}

void FindChildNode(const QDomNode &node, const QString &name, QDomNode &child)
{
    child = FindChildNode(node, name);
}

QDomNode FindChildNode(const QDomNode &node, const QString &name)
{
    if (node.isNull())
        return QDomNode();
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
        if (c.nodeName() == name) // the locale's case-sensitive comparison: equal only when identical
            return c;
    return QDomNode();
}

void GetAttributeText(const QDomNode &node, const QString &name, const QString &def, QString &text)
{
    text = GetAttributeText(node, name, def);
}

QString GetAttributeText(const QDomNode &node, const QString &name, const QString &def)
{
    if (node.isNull() || !node.hasAttributes())
        return def;
    const QDomNode attr = node.attributes().namedItem(name);
    return attr.isNull() ? def : attr.nodeValue();
}

void GetAttributeNode(const QDomNode &node, const QString &name, QDomAttr &attr)
{
    attr = node.isElement() ? node.toElement().attributeNode(name) : QDomAttr();
}

double GetAttributeFloat(const QDomNode &node, const QString &name, double def)
{
    const QString text = GetAttributeText(node, name, QString());
    if (text.isEmpty())
        return def;
    TDotDecimal dot;
    double value = 0;
    return TryStrToFloat(text, value) ? value : def;
}

void SetAttributeFloat(QDomAttr attr, float x)
{
    if (attr.isNull())
        return;
    QString text;
    {
        TDotDecimal dot;
        text = FloatToStr(double(x));
    }
    attr.setValue(text);
}

void SetAttributeFloat(QDomElement element, const QString &name, float x)
{
    if (element.isNull())
        return;
    QString text;
    {
        TDotDecimal dot;
        text = FloatToStr(double(x));
    }
    element.setAttribute(name, text);
}

void GetNodeText(const QDomNode &node, bool trim, QString &text)
{
    text = GetNodeText(node, trim);
}

QString GetNodeText(const QDomNode &node, bool trim)
{
    if (node.isNull())
        return QString();
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.nodeType() != QDomNode::TextNode)
            continue;
        QString text = c.nodeValue();
        if (trim) {
            qsizetype b = 0;
            qsizetype e = text.size();
            while (b < e && text.at(b).unicode() <= ' ')
                ++b;
            while (e > b && text.at(e - 1).unicode() <= ' ')
                --e;
            text = text.mid(b, e - b);
        }
        return text;
    }
    return QString();
}

bool IsNoneText(const QString &text)
{
    return text == QLatin1String("none");
}

// ---------------------------------------------------------------------------------------------------------------
// Typed-value elements

QDomElement AppendChildElement(QDomNode Parent, const QString &Name)
{
    QDomDocument doc = Parent.isDocument() ? Parent.toDocument() : Parent.ownerDocument();
    QDomElement element = doc.createElement(Name);
    if (Parent.isNull() || element.isNull())
        throw Exception(QStringLiteral("%1: no parent node to write into").arg(Name));
    Parent.appendChild(element);
    return element;
}

void AppendVariantElement(QDomDocument doc, QDomNode parent, const QString &name, QDomElement &element,
                          const OleVariant &value)
{
    CheckElementName(name);
    if (parent.isNull())
        throw Exception(QStringLiteral("No parent node for the element '%1'").arg(name));
    // The value's text first: a value that has no text leaves the document as it was.
    QString text;
    const quint16 vt = VarType(value);
    if (vt == varSingle || vt == varDouble) {
        TDotDecimal dot;
        text = FloatToStr(value.AsDouble());
    } else {
        text = VarToStr(value);
    }
    element = doc.createElement(name);
    parent.appendChild(element);
    element.setAttribute(QStringLiteral("dtv"), QString::number(vt));
    element.setAttribute(QStringLiteral("Value"), text);
}

bool ReadVariantElement(const QDomElement &element, OleVariant &v)
{
    try {
        const ComPtr<IDataConvertMR> converter = CoDataConvertMR::Create();
        // Numbers of the file are read as they were written, with '.' as the decimal separator.
        TXmlNumberFormat format;
        qint32 type = 0;
        if (converter->TextToInteger(GetAttributeText(element, QStringLiteral("dtv"), QStringLiteral("-1")), type)
            != DC_OK)
            return false;
        const QString text = GetAttributeText(element, QStringLiteral("Value"), QString());
        switch (type) {
        case varInteger: {
            qint32 i = 0;
            if (converter->TextToInteger(text, i) != DC_OK)
                return false;
            v = OleVariant::FromI4(i);
            return true;
        }
        case varDouble: {
            double d = 0;
            if (converter->TextToDouble(text, d) != DC_OK)
                return false;
            v = OleVariant::FromDouble(d);
            return true;
        }
        case varOleStr: v = OleVariant::FromString(text); return true;
        case varBoolean:
            v = OleVariant::FromBool(!text.isEmpty() && text.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0);
            return true;
        default: return false;
        }
    } catch (...) {
        return false;
    }
}
