#include "mapwindows/uPreviewWindow.h"

#include "foundation/uDOMUtils.h"

#include <QDockWidget>

TPreviewWindow_::TPreviewWindow_(TMapWindow_ *MapWindow)
    : MapWindow(MapWindow)
{
}

void TPreviewWindow_::SetCaption(const QString &Caption)
{
    if (Panel)
        Panel->setWindowTitle(Caption);
}

void TPreviewWindow_::Update()
{
    if (Closing)
        return;
    ++Updates;
    Valid = true;
}

void TPreviewWindow_::SetVisible(bool Value)
{
    if (Panel)
        Panel->setVisible(Value);
}

bool TPreviewWindow_::LoadFromXML(const QDomElement &Element)
{
    if (Panel && Element.hasAttribute(QStringLiteral("Visible")))
        Panel->setVisible(Element.attribute(QStringLiteral("Visible")) != QStringLiteral("0"));
    return true;
}

bool TPreviewWindow_::SaveToXML(QDomDocument &Document, QDomElement &Parent)
{
    QDomElement e = Document.createElement(QStringLiteral("PreviewWindow"));
    e.setAttribute(QStringLiteral("Visible"), Panel && !Panel->isHidden() ? 1 : 0);
    Parent.appendChild(e);
    return true;
}
