// The categories text import: any bytes as a tool file (the configured code page, any line breaks), parsed into
// categories as the import does. The categories must write themselves into the project's "Categories" element and
// read back to the same element, and the mapping lists the import fills from them must write their file and read
// it back to the same lists.
#include "fuzz/uFuzzTarget.h"
#include "fuzz/uFuzzXml.h"
#include "project/uImportCatTxt.h"

#include <QDomDocument>

namespace categoriestext_fuzz {

QString CategoriesXml(const TCategories_ &Categories)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    Categories.SaveToXML(root);
    return doc.toString(1);
}

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    const QString file = WriteFuzzFile(QStringLiteral("tools.txt"), Input);
    QStringList lines;
    QString error;
    FUZZ_CHECK(ReadCategoriesTextFile(file, lines, error));
    TCategories_ categories(nullptr);
    ParseCategoriesText(lines, categories);

    // The categories as the project stores them.
    const QString first = CategoriesXml(categories);
    QDomDocument doc;
    FUZZ_CHECK(bool(doc.setContent(first)));
    TCategories_ again(nullptr);
    FUZZ_CHECK(again.LoadFromXML(doc.documentElement().firstChildElement(QStringLiteral("Categories"))));
    FUZZ_CHECK(CategoriesXml(again) == first);

    // The mapping lists of the import, through their file.
    TColorRecs_ colors;
    TLineRecs_ lineRecs;
    TPointRecs_ points;
    colors.FillFromCategories(categories);
    lineRecs.FillFromCategories(categories);
    points.FillFromCategories(categories);
    const QString mappings = FuzzFolder() + QStringLiteral("/mappings.xml");
    FUZZ_CHECK(SaveImportMappings(mappings, colors, lineRecs, points, error));
    TColorRecs_ colors2;
    TLineRecs_ lines2;
    TPointRecs_ points2;
    FUZZ_CHECK(LoadImportMappings(mappings, colors2, lines2, points2, error));
    FUZZ_CHECK(FuzzMappingsXml(colors2, lines2, points2) == FuzzMappingsXml(colors, lineRecs, points));
    colors.ApplyToCategories(categories);
    lineRecs.ApplyToCategories(categories);
    points.ApplyToCategories(categories);
}

} // namespace categoriestext_fuzz

extern const TFuzzTarget FuzzCategoriesText{"categoriestext", categoriestext_fuzz::Setup, categoriestext_fuzz::Run};
