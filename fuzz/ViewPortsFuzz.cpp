// The view ports import: any bytes as an exported view ports file, appended to a list as the view ports manager
// imports them. A refused file leaves the list as it was; what was imported exports and imports again to the same
// file.
#include "fuzz/uFuzzTarget.h"
#include "project/uViewPorts.h"

#include <QDomDocument>

namespace viewports_fuzz {

// The export of the view ports manager.
QByteArray Export(const TNamedViewPorts_ &List)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("Project"));
    document.appendChild(root);
    List.SaveToXML(root);
    return document.toByteArray(2);
}

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    TNamedViewPorts_ list;
    list.Add(QStringLiteral("Kept"), 1001, -1.5, 2.5, 100, 50, 5000, 0);
    const QByteArray before = Export(list);
    QString reason;
    if (!list.ImportFromXML(Input, reason)) {
        FUZZ_CHECK(!reason.isEmpty());
        FUZZ_CHECK(Export(list) == before);
        return;
    }
    const QByteArray exported = Export(list);
    TNamedViewPorts_ again;
    FUZZ_CHECK(again.ImportFromXML(exported, reason));
    FUZZ_CHECK(Export(again) == exported);
}

} // namespace viewports_fuzz

extern const TFuzzTarget FuzzViewPorts{"viewports", viewports_fuzz::Setup, viewports_fuzz::Run};
