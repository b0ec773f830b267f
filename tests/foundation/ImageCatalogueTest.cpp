/*
 * Exercises a catalogue that maps names to pictures taken from resource libraries or single
 * picture files. Each test starts with a path resolver already set, so sources can be written with
 * placeholders such as %_Data%, which are expanded when a picture is added. Adding only registers
 * an entry; LoadImages, or LoadFromXML in one go, then gives it an index that is shared by two
 * parallel lists, one of small pictures and one for toolbars. Tests therefore register, load and
 * only then ask by name for an index, icon or bitmap, where -1 or false means that there is no
 * picture.
 */
#include "foundation/uImages.h"
#include "outside/uSubstPathManager.h"
#include "platform/uProgramInfo.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLibraryInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
// A catalogue whose resolver knows "_ExeFolder" (the program's folder) and "_Data" (a folder of test pictures).
class ImageCatalogue : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the catalogue starts empty. The
    // resolver has to be set before the first AddImage, because without one nothing can be added.
    void SetUp() override
    {
        resolver = ComPtr<ISubstPathManager>(new TSubstPathManager);
        resolver->registerPath(QStringLiteral("_ExeFolder"), ProgramFolder());
        data = TestTempFolder() + QStringLiteral("/images");
        // mkpath also succeeds when the folder exists already, so a folder left by an earlier test
        // does no harm.
        QDir().mkpath(data);
        resolver->registerPath(QStringLiteral("_Data"), data);
        images.SetPathResolver(resolver);
    }

    // The stored form of the running program's file: its built-in pictures.
    static QString Program() { return QStringLiteral("%_ExeFolder%/") + QFileInfo(ProgramFileName()).fileName(); }

    // Writes a plain picture with a centred square of half its width. For size 16 the square
    // covers pixels 4 to 11 in both directions, so all four corners keep the corner colour. The
    // format is independent of the extension in the name, and a failed save is recorded while the
    // path is still returned.
    QString WriteBitmap(const QString &name, int size, QRgb corner, QRgb square, const char *format = "BMP")
    {
        // RGB32 has no alpha channel, so transparency found after loading can only come from the
        // catalogue's masking.
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(corner);
        for (int y = size / 4; y < size * 3 / 4; ++y)
            for (int x = size / 4; x < size * 3 / 4; ++x)
                image.setPixel(x, y, square);
        const QString path = data + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    // Kept as a member so that a test can give a second catalogue the same placeholders.
    ComPtr<ISubstPathManager> resolver;
    // The folder behind %_Data%, without a trailing slash.
    QString data;
    TImageList_ images;
};

QDomDocument ParseCatalogue(const QString &xml)
{
    QDomDocument doc;
    // The explicit bool lets the check compile whether setContent returns a plain bool or a result
    // object that converts to one. A parse error is recorded but does not end the test.
    EXPECT_TRUE(bool(doc.setContent(xml)));
    return doc;
}
} // namespace

// The prefixes #, $ and 0x all mark hexadecimal: 65 is 6 * 16 + 5 = 101. Blanks around a number
// are dropped. Without a prefix, text such as ABC stays a resource name although its letters are
// hexadecimal digits.
TEST_F(ImageCatalogue, IdsAreNumbersInEveryNotationOrResourceNames)
{
    struct {
        const char *ID;
        OleVariant Expected;
    } cases[] = {
        {"101", OleVariant(101)},          {"#65", OleVariant(101)},  {"$65", OleVariant(101)},
        {"0x65", OleVariant(101)},         {" 7 ", OleVariant(7)},    {"ABC", OleVariant(QStringLiteral("ABC"))},
        {"open", OleVariant(QStringLiteral("open"))},
    };
    // Gives each case its own name, p0 to p6. A repeated name would return the first entry with
    // the first ID, and the later notations would go unchecked.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ID);
        TImage_ *image = images.AddImage(QStringLiteral("p%1").arg(n++), Program(), false, QLatin1String(c.ID));
        // Fatal, because the pointer is dereferenced right after it.
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->ID, c.Expected);
        EXPECT_TRUE(image->IsResource());
        EXPECT_FALSE(image->IsIcon);
        EXPECT_EQ(image->ImageIndex, -1); // not loaded yet
        // Source holds the expanded path, not the placeholder form that was passed in.
        EXPECT_EQ(image->Source, ProgramFileName());
    }
    // Every resource picture names its library once.
    EXPECT_EQ(images.Libraries.ToStringList(), QStringList{ProgramFileName()});

    // A picture file: ID -1, an icon by its extension in any case.
    const QString ico = WriteBitmap(QStringLiteral("flag.ICO"), 16, qRgb(255, 0, 255), qRgb(0, 0, 255));
    // The file holds BMP data under an .ICO name. Nothing is loaded here, so IsIcon can only come
    // from the extension.
    TImage_ *icon = images.AddImage(QStringLiteral("flag"), QStringLiteral("%_Data%/flag.ICO"), false, QString());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->ID, OleVariant(-1));
    EXPECT_TRUE(icon->IsIcon);
    EXPECT_EQ(icon->Source, ico);
    // Still the program alone: a picture file is not entered as a library.
    EXPECT_EQ(images.Libraries.Count(), 1);
}

TEST_F(ImageCatalogue, AddImageKeepsTheFirstAndDropsPicturesWithoutASource)
{
    TImage_ *first = images.AddImage(QStringLiteral("_open"), Program(), false, QStringLiteral("101"));
    ASSERT_NE(first, nullptr);
    // This call differs from the first in both the user flag and the ID, so the two checks below
    // show that a duplicate name overwrites neither.
    EXPECT_EQ(images.AddImage(QStringLiteral("_open"), Program(), true, QStringLiteral("102")), first);
    EXPECT_EQ(first->ID, OleVariant(101));
    EXPECT_FALSE(first->UserChange);

    // Names are case-sensitive.
    EXPECT_NE(images.AddImage(QStringLiteral("_Open"), Program(), false, QStringLiteral("102")), first);
    EXPECT_EQ(images.FindImage(QStringLiteral("_OPEN")), nullptr);

    // A missing picture file or resource library drops the picture.
    EXPECT_EQ(images.AddImage(QStringLiteral("gone"), QStringLiteral("%_Data%/missing.bmp"), false, QString()), nullptr);
    EXPECT_EQ(images.AddImage(QStringLiteral("gone2"), QStringLiteral("%_Data%/missing.dll"), false, QStringLiteral("5")),
              nullptr);
    EXPECT_EQ(images.FindImage(QStringLiteral("gone2")), nullptr);
    // The refused missing.dll has left no trace in the libraries either.
    EXPECT_EQ(images.Libraries.Count(), 1);

    // Without a path resolver a source cannot be expanded: nothing is added.
    TImageList_ bare;
    // Even a full path without any placeholder is refused when there is no resolver.
    EXPECT_EQ(bare.AddImage(QStringLiteral("_open"), ProgramFileName(), false, QStringLiteral("101")), nullptr);
}

TEST_F(ImageCatalogue, ResourcePicturesLoadByNumberAndByName)
{
    // One arg call replaces every %1 with the same program source. The percent signs it brings in
    // with %_ExeFolder% are not followed by a digit, so they are no place markers.
    const QDomDocument doc = ParseCatalogue(QStringLiteral(R"(<Project><Images>
        <Image Name="byNumber" Source="%1" ID="101"/>
        <Image Name="byHex" Source="%1" ID="#65"/>
        <Image Name="byName" Source="%1" ID="open"/>
        <Image Name="save" Source="%1" ID="102"/>
        <Image Name="unknownName" Source="%1" ID="ABC"/>
        <Image Name="unknownNumber" Source="%1" ID="99999"/>
      </Images></Project>)").arg(Program()));
    // The empty second list means that there are no standard pictures. No LoadImages call follows,
    // since LoadFromXML loads what it has registered.
    EXPECT_TRUE(images.LoadFromXML(doc.elementsByTagName(QStringLiteral("Images")), QDomNodeList()));
    EXPECT_EQ(images.Libraries.Count(), 0); // read and emptied

    for (const char *name : {"byNumber", "byHex", "byName", "save"})
        EXPECT_GE(images.GetImageIndex(QLatin1String(name)), 0) << name;
    // '#65' is resource 101: the same picture as ID 101, a different one from 102.
    const QImage p101 = images.SmallImages.Image(images.GetImageIndex(QStringLiteral("byNumber")));
    EXPECT_EQ(p101.size(), QSize(16, 16));
    // QImage compares size and pixels, not identity, so separate copies of one picture are equal.
    EXPECT_EQ(images.SmallImages.Image(images.GetImageIndex(QStringLiteral("byHex"))), p101);
    EXPECT_EQ(images.SmallImages.Image(images.GetImageIndex(QStringLiteral("byName"))), p101);
    EXPECT_NE(images.SmallImages.Image(images.GetImageIndex(QStringLiteral("save"))), p101);
    // Resources the program does not have stay without a picture.
    EXPECT_EQ(images.GetImageIndex(QStringLiteral("unknownName")), -1);
    EXPECT_EQ(images.GetImageIndex(QStringLiteral("unknownNumber")), -1);
    // Unlike a missing library, a missing resource does not drop the entry: it can still be found
    // with its ID and only lacks an index.
    ASSERT_NE(images.FindImage(QStringLiteral("unknownName")), nullptr);
    EXPECT_EQ(images.FindImage(QStringLiteral("unknownName"))->ID, OleVariant(QStringLiteral("ABC")));

    // Both lists hold every loaded picture at the same index.
    EXPECT_EQ(images.SmallImages.Count(), 4);
    EXPECT_EQ(images.ToolbarImages.Count(), 4);
    EXPECT_EQ(images.ToolbarImages.Image(images.GetImageIndex(QStringLiteral("byNumber"))), p101);

    QIcon icon;
    QPixmap bitmap;
    EXPECT_TRUE(images.GetIcon(QStringLiteral("byNumber"), icon));
    EXPECT_FALSE(icon.isNull());
    EXPECT_TRUE(images.GetBitmap(QStringLiteral("save"), bitmap));
    EXPECT_EQ(bitmap.size(), QSize(16, 16));
    EXPECT_EQ(images.GetImageIndex(QStringLiteral("nothing")), -1);
    EXPECT_FALSE(images.GetIcon(QStringLiteral("nothing"), icon));
    EXPECT_FALSE(images.GetBitmap(QStringLiteral("nothing"), bitmap));
    EXPECT_FALSE(images.GetBitmap(QStringLiteral("unknownName"), bitmap)); // registered, but no picture
}

// Standard pictures are merged in at the place of the Standard element, and the first entry with a
// name wins. Position in the section therefore decides whether the project's picture or the
// standard one is kept.
TEST_F(ImageCatalogue, TheSectionOrderStandardPicturesAndElementNamesDecide)
{
    const QDomDocument standard = ParseCatalogue(QStringLiteral(R"(<Project><Images>
        <Image Name="_open" Source="%1" ID="101"/>
        <Image Name="_save" Source="%1" ID="102"/>
      </Images></Project>)").arg(Program()));
    // The entries with ID 105 must all be passed over: one without a name, one with an empty name,
    // one with a lower-case tag, one nested in Group, one outside the section and one below an
    // upper-case IMAGES.
    const QDomDocument project = ParseCatalogue(QStringLiteral(R"(<Project>
      <Images>
        <Image Name="_save" Source="%1" ID="103" UserChange="0"/>
        <Standard/>
        <Image Name="_open" Source="%1" ID="104"/>
        <Image Source="%1" ID="105"/>
        <Image Name="" Source="%1" ID="105"/>
        <image Name="lower" Source="%1" ID="105"/>
        <Group><Image Name="nested" Source="%1" ID="105"/></Group>
      </Images>
      <Image Name="outside" Source="%1" ID="105"/>
      <IMAGES><Image Name="upper" Source="%1" ID="105"/></IMAGES>
    </Project>)").arg(Program()));
    // The two arguments differ in kind: the first list holds the Images sections, the second the
    // Image elements themselves.
    EXPECT_TRUE(images.LoadFromXML(project.elementsByTagName(QStringLiteral("Images")),
                                   standard.elementsByTagName(QStringLiteral("Image"))));
    // The project's own "_save" stands before <Standard/> and wins; the standard "_open" wins over the later one.
    EXPECT_EQ(images.ToStringList(), (QStringList{QStringLiteral("_save"), QStringLiteral("_open")}));
    EXPECT_EQ(images.FindImage(QStringLiteral("_save"))->ID, OleVariant(103));
    EXPECT_TRUE(images.FindImage(QStringLiteral("_save"))->UserChange); // any text, "0" too
    EXPECT_EQ(images.FindImage(QStringLiteral("_open"))->ID, OleVariant(101));
    EXPECT_FALSE(images.FindImage(QStringLiteral("_open"))->UserChange);

    // Node lists: only "Image" nodes whose parent is "Images".
    TImageList_ other;
    other.SetPathResolver(resolver);
    // elementsByTagName walks the whole document, so this list also holds the elements named
    // nested, outside and upper. Their parents are Group, Project and IMAGES, which is why they
    // are left out.
    EXPECT_TRUE(other.LoadFromNodeList(project.elementsByTagName(QStringLiteral("Image"))));
    EXPECT_EQ(other.ToStringList(), (QStringList{QStringLiteral("_save"), QStringLiteral("_open")}));
    EXPECT_FALSE(other.LoadFromNodeList(QDomNodeList()));
    // Standard pictures alone are not enough: without a project section the call reports false.
    EXPECT_FALSE(other.LoadFromXML(QDomNodeList(), standard.elementsByTagName(QStringLiteral("Image"))));
}

TEST_F(ImageCatalogue, BitmapFilesAreStretchedAndMaskedWithTheirCornerColour)
{
    const QRgb magenta = qRgb(255, 0, 255);
    const QRgb blue = qRgb(0, 0, 255);
    // Halving 32 to 16 moves the blue square from pixels 8 to 23 to pixels 4 to 11, so (8, 8) lies
    // well inside it and the corners outside.
    WriteBitmap(QStringLiteral("big.bmp"), 32, magenta, blue);
    // A white corner instead of magenta shows that the mask colour is taken from the picture and
    // is not a fixed one.
    WriteBitmap(QStringLiteral("small.png"), 16, qRgb(255, 255, 255), qRgb(255, 0, 0), "PNG");
    ASSERT_NE(images.AddImage(QStringLiteral("big"), QStringLiteral("%_Data%/big.bmp"), false, QString()), nullptr);
    // The backslash is deliberate: both separators must lead to the same folder.
    ASSERT_NE(images.AddImage(QStringLiteral("small"), QStringLiteral("%_Data%\\small.png"), false, QString()), nullptr);
    // A file that is no picture stays registered without a picture.
    QFile junk(data + QStringLiteral("/junk.bmp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    // Closing writes the buffered bytes out, so the file is complete when it is loaded.
    junk.close();
    ASSERT_NE(images.AddImage(QStringLiteral("junk"), QStringLiteral("%_Data%/junk.bmp"), false, QString()), nullptr);
    images.LoadImages();

    for (const TImageList *list : {&images.SmallImages, &images.ToolbarImages}) {
        const QImage big = list->Image(images.GetImageIndex(QStringLiteral("big")));
        EXPECT_EQ(big.size(), QSize(16, 16));
        EXPECT_EQ(qAlpha(big.pixel(0, 15)), 0);   // the corner colour is transparent
        EXPECT_EQ(qAlpha(big.pixel(0, 0)), 0);
        // qRgb sets alpha to 255, so this also checks that the unmasked part is fully opaque.
        EXPECT_EQ(big.pixel(8, 8), blue);         // the rest stays
        const QImage small = list->Image(images.GetImageIndex(QStringLiteral("small")));
        EXPECT_EQ(qAlpha(small.pixel(0, 0)), 0);
        EXPECT_EQ(small.pixel(8, 8), qRgb(255, 0, 0));
    }
    EXPECT_EQ(images.GetImageIndex(QStringLiteral("junk")), -1);

    // Picture files are read again by every LoadImages; the index follows the newest copy.
    const int before = images.GetImageIndex(QStringLiteral("big"));
    // An index taken before a repeated load goes out of date for picture files, so callers have to
    // ask by name again.
    images.LoadImages();
    EXPECT_GT(images.GetImageIndex(QStringLiteral("big")), before);
    EXPECT_EQ(images.SmallImages.Count(), images.ToolbarImages.Count());
}

TEST_F(ImageCatalogue, IconFilesLoadAsIcons)
{
    // ICO writing depends on an image format plugin that a Qt installation may lack.
    if (!QImageWriter::supportedImageFormats().contains("ico"))
        GTEST_SKIP() << "no icon writer";
    // With an alpha channel the transparent border belongs to the icon itself and needs no corner
    // colour.
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // The square covers pixels 8 to 23 of 32, which becomes 4 to 11 at 16 x 16. Pixel (8, 8) is
    // far enough from its edge to keep the exact green after scaling.
    for (int i = 8; i < 24; ++i)
        for (int j = 8; j < 24; ++j)
            picture.setPixel(i, j, qRgb(0, 128, 0));
    ASSERT_TRUE(picture.save(data + QStringLiteral("/tree.ico"), "ICO"));
    TImage_ *icon = images.AddImage(QStringLiteral("tree"), QStringLiteral("%_Data%/tree.ico"), false, QString());
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->IsIcon);
    images.LoadImages();
    ASSERT_GE(icon->ImageIndex, 0);
    const QImage small = images.SmallImages.Image(icon->ImageIndex);
    EXPECT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(small.pixel(0, 0)), 0);
    EXPECT_EQ(qGreen(small.pixel(8, 8)), 128);
}

TEST_F(ImageCatalogue, ToolbarPicturesChangeSizeAndKeepTheirIndexes)
{
    for (const char *id : {"101", "102", "103"})
        images.AddImage(QStringLiteral("p") + QLatin1String(id), Program(), false, QLatin1String(id));
    images.LoadImages();
    const int index = images.GetImageIndex(QStringLiteral("p102"));
    ASSERT_GE(index, 0);

    // Only the toolbar list changes size. Count and index must stay as they were, because one
    // index serves both lists.
    images.SetToolbarImageSize(24, 24);
    EXPECT_EQ(images.ToolbarImages.Size(), QSize(24, 24));
    EXPECT_EQ(images.ToolbarImages.Count(), 3);
    EXPECT_EQ(images.ToolbarImages.Image(index).size(), QSize(24, 24));
    EXPECT_EQ(images.SmallImages.Size(), QSize(16, 16));
    EXPECT_EQ(images.GetImageIndex(QStringLiteral("p102")), index);

    // Pictures loaded later come at the toolbar size too.
    images.AddImage(QStringLiteral("p104"), Program(), false, QStringLiteral("104"));
    // The lists now differ in size, so the same new picture has to enter one at 24 x 24 and the
    // other at 16 x 16.
    images.LoadImages();
    const int later = images.GetImageIndex(QStringLiteral("p104"));
    // The first three pictures hold the indexes 0 to 2, so a later one cannot come before 3.
    ASSERT_GE(later, 3);
    EXPECT_EQ(images.SmallImages.Count(), images.ToolbarImages.Count());
    EXPECT_EQ(images.ToolbarImages.Image(later).size(), QSize(24, 24));
    EXPECT_EQ(images.SmallImages.Image(later).size(), QSize(16, 16));

    // Entries and both lists have to be emptied together, or indexes would point at pictures that
    // are gone.
    images.Clear();
    EXPECT_EQ(images.Count(), 0);
    EXPECT_EQ(images.SmallImages.Count(), 0);
    EXPECT_EQ(images.ToolbarImages.Count(), 0);
    EXPECT_EQ(images.FindImage(QStringLiteral("p102")), nullptr);
}

TEST_F(ImageCatalogue, BinaryResourceFilesAreLibrariesToo)
{
    // rcc is Qt's resource compiler; the test builds its library with it and is skipped where it
    // is not installed.
    const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/rcc");
    if (!QFileInfo(rcc).isExecutable())
        GTEST_SKIP() << "no resource compiler";
    const QString src = data + QStringLiteral("/lib");
    QDir().mkpath(src);
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(qRgba(0, 0, 200, 255));
    ASSERT_TRUE(icon.save(src + QStringLiteral("/seven.png")));
    // Doubling 8 x 8 to 16 x 16 spreads the one red pixel at (4, 4) over (8, 8) to (9, 9), hence
    // the check at (9, 9) below. The green corner becomes the mask colour.
    QImage bitmap(8, 8, QImage::Format_RGB32);
    bitmap.fill(qRgb(0, 255, 0));
    bitmap.setPixel(4, 4, qRgb(255, 0, 0));
    ASSERT_TRUE(bitmap.save(src + QStringLiteral("/eight.bmp")));
    QFile index(src + QStringLiteral("/resources.txt"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // Each line gives type, number, name and file, so a picture can be asked for by number or by
    // name.
    index.write("# test library\nICON 7 SEVEN seven.png\nBITMAP 8 EIGHT eight.bmp\nICON 9 ESCAPE ../seven.png\n");
    index.close();
    QFile qrc(src + QStringLiteral("/lib.qrc"));
    ASSERT_TRUE(qrc.open(QIODevice::WriteOnly));
    // The prefix puts the files at the root of the library. resources.txt has to be listed too, or
    // the index would not be packed.
    qrc.write("<RCC><qresource prefix=\"/\"><file>resources.txt</file><file>seven.png</file>"
              "<file>eight.bmp</file></qresource></RCC>");
    qrc.close();
    QProcess p;
    // lib.qrc is passed as a relative name and is looked up from this folder.
    p.setWorkingDirectory(src);
    // With -binary, rcc writes a resource file that can be loaded at run time instead of C++
    // source.
    p.start(rcc, {QStringLiteral("-binary"), QStringLiteral("lib.qrc"), QStringLiteral("-o"), data + QStringLiteral("/pictures.rcc")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const QString lib = QStringLiteral("%_Data%/pictures.rcc");
    images.AddImage(QStringLiteral("seven"), lib, false, QStringLiteral("7"));
    // Lower case finds the resource named EIGHT: resource names ignore case here, while catalogue
    // names do not.
    images.AddImage(QStringLiteral("eight"), lib, false, QStringLiteral("eight"));
    images.AddImage(QStringLiteral("sevenByName"), lib, false, QStringLiteral("SEVEN"));
    images.AddImage(QStringLiteral("escape"), lib, false, QStringLiteral("9"));
    images.LoadImages();
    ASSERT_GE(images.GetImageIndex(QStringLiteral("seven")), 0);
    EXPECT_EQ(images.SmallImages.Image(images.GetImageIndex(QStringLiteral("seven"))).pixel(3, 3), qRgb(0, 0, 200));
    // A bitmap: stretched to 16 x 16, its corner colour transparent.
    ASSERT_GE(images.GetImageIndex(QStringLiteral("eight")), 0);
    const QImage eight = images.SmallImages.Image(images.GetImageIndex(QStringLiteral("eight")));
    EXPECT_EQ(eight.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(eight.pixel(0, 0)), 0);
    EXPECT_EQ(eight.pixel(9, 9), qRgb(255, 0, 0));
    EXPECT_GE(images.GetImageIndex(QStringLiteral("sevenByName")), 0);
    // A path that leaves the library is refused.
    EXPECT_EQ(images.GetImageIndex(QStringLiteral("escape")), -1);

    // A file that is neither a program nor a resource file is no library.
    TImageList_ other;
    other.SetPathResolver(resolver);
    // The file exists and even lists a number 7, so the lack of a picture cannot come from a
    // missing path or an unknown ID.
    other.AddImage(QStringLiteral("x"), QStringLiteral("%_Data%/lib/resources.txt"), false, QStringLiteral("7"));
    other.LoadImages();
    EXPECT_EQ(other.GetImageIndex(QStringLiteral("x")), -1);
}
