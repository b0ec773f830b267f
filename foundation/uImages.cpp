/*
 * Registers named pictures and loads them from picture files or resource libraries into a menu
 * list and a toolbar list at one common index. Registration and loading are two steps: AddImage
 * checks the source and notes its library in Libraries, and LoadImages later opens each noted
 * library once, then reads the picture files. A library is reached through Qt's resource system,
 * under a root of its own or under the built-in one, and its text index leads from a number or
 * name to a picture path. PathResolver has to be set before pictures are added, because an
 * unexpanded source stays empty and is refused.
 */
#include "foundation/uImages.h"

#include "foundation/uConvertTools.h"
#include "foundation/uDOMUtils.h"
#include "platform/uProgramInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QResource>
#include <QTextStream>
#include <atomic>

// The built-in picture set lives in this static library: it has to be registered by hand.
static void RegisterBuiltInImageResource()
{
    // The macro declares a function where it stands, so this helper has to stay outside any
    // namespace or the program does not link.
    Q_INIT_RESOURCE(mirelimages);
}

void InitBuiltInImages()
{
    // The initialisation of a local static runs once, even with several threads calling; the comma
    // expression only turns the void call into a value to store.
    static const bool registered = (RegisterBuiltInImageResource(), true);
    (void)registered;
}

namespace {
const QString BuiltInRoot = QStringLiteral(":/mirel/images");
const QString IndexFile = QStringLiteral("resources.txt");
const QByteArray ResourceFileMagic("qres");

QString CanonicalOrAbsolute(const QString &FileName)
{
    const QFileInfo fi(FileName);
    const QString canonical = fi.canonicalFilePath();
    // The canonical path is empty for a file that does not exist. Where it exists, links are
    // resolved, so two routes to one file compare equal.
    return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
}

bool IsResourceFile(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than the mark gives fewer bytes and so counts as no resource file.
    return f.read(ResourceFileMagic.size()) == ResourceFileMagic;
}

// Gives each opened resource file a root of its own, so that libraries open at the same time do
// not mix their paths.
std::atomic<int> MapRootCounter{0};
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TImage_

bool TImage_::IsResource() const
{
    // The order matters: the ID is read as an integer only once it is known to be one, so a
    // resource name is never converted.
    return !(ID.IsOrdinal() && ID.AsInteger() == -1);
}

// ---------------------------------------------------------------------------------------------------------------
// TResourceLibrary

TResourceLibrary::~TResourceLibrary()
{
    Close();
}

bool TResourceLibrary::IsProgramFile(const QString &FileName)
{
    const QFileInfo fi(FileName);
    if (!fi.isFile())
        return false;
    const QString path = CanonicalOrAbsolute(FileName);
    // The application's own path can be asked for only while an application object exists; without
    // one, the folder test below decides alone.
    if (QCoreApplication::instance() && path == CanonicalOrAbsolute(QCoreApplication::applicationFilePath()))
        return true;
    // A resource file in the program's folder may carry the executable flag too, so its first
    // bytes have the last word.
    return fi.isExecutable() && CanonicalOrAbsolute(fi.absolutePath()) == CanonicalOrAbsolute(ProgramFolder()) &&
           !IsResourceFile(FileName);
}

bool TResourceLibrary::Open(const QString &FileName)
{
    // An object can be opened again; the former library is unregistered first, and stays closed if
    // the new file fails.
    Close();
    if (!QFileInfo(FileName).isFile())
        return false;
    if (IsResourceFile(FileName)) {
        const QString mapRoot = QStringLiteral("/mirel_library_%1").arg(++MapRootCounter);
        if (!QResource::registerResource(FileName, mapRoot))
            return false;
        // Set only after the registration succeeded, because Close takes a filled name as the sign
        // that there is something to unregister.
        FRegisteredFile = FileName;
        FMapRoot = mapRoot;
        // The first file opened is mapped at "/mirel_library_1" and read through
        // ":/mirel_library_1"; the colon is needed for reading but must not be part of the
        // registered root.
        FRoot = QLatin1Char(':') + mapRoot;
    } else if (IsProgramFile(FileName)) {
        InitBuiltInImages();
        FRoot = BuiltInRoot;
    } else {
        return false;
    }
    // A library without a readable index is of no use, so the registration made above is taken
    // back.
    if (!ReadIndex()) {
        Close();
        return false;
    }
    return true;
}

void TResourceLibrary::Close()
{
    // Qt finds the registration by file name and root together, so both must be those used in
    // Open. For the built-in set the name is empty, and the set stays registered for its other
    // readers.
    if (!FRegisteredFile.isEmpty())
        QResource::unregisterResource(FRegisteredFile, FMapRoot);
    FRegisteredFile.clear();
    FMapRoot.clear();
    FRoot.clear();
    FEntries.clear();
}

bool TResourceLibrary::ReadIndex()
{
    QFile f(FRoot + QLatin1Char('/') + IndexFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (parts.size() < 4)
            continue;
        // The line "icon 101 - pics/my main.ico" gives type "ICON", number 101, no name and the
        // file "pics/my main.ico". Lines with fewer than four columns or an unreadable number are
        // passed over without failing the whole index.
        TEntry e;
        e.Type = parts.at(0).toUpper();
        if (parts.at(1) != QLatin1String("-")) {
            qint32 n = 0;
            if (!TryStrToInt(parts.at(1), n))
                continue;
            e.Number = n;
            // Find goes by this flag, not by the value of Number, so a "-" in the column never
            // matches a number.
            e.HasNumber = true;
        }
        if (parts.at(2) != QLatin1String("-"))
            e.Name = parts.at(2);
        // The path may hold blanks: everything after the third column.
        e.File = parts.mid(3).join(QLatin1Char(' '));
        // A path must stay inside the library.
        if (e.File.startsWith(QLatin1Char('/')) || e.File.contains(QLatin1String("..")))
            continue;
        FEntries.append(e);
    }
    return true;
}

// The first matching entry wins. Type is compared exactly, and ReadIndex stores it in capitals, so
// callers must pass capitals. The answer points into FEntries and is valid only until Close or the
// next Open.
const TResourceLibrary::TEntry *TResourceLibrary::Find(const QString &Type, const OleVariant &ID) const
{
    const bool byNumber = ID.IsOrdinal();
    const QString name = byNumber ? QString() : ID.AsString();
    for (const TEntry &e : FEntries) {
        if (e.Type != Type)
            continue;
        if (byNumber) {
            if (e.HasNumber && e.Number == ID.AsInteger())
                return &e;
        } else if (!e.Name.isEmpty() && e.Name.compare(name, Qt::CaseInsensitive) == 0) {
            // Entries without a name are skipped before the comparison, so an empty text cannot
            // find them.
            return &e;
        }
    }
    return nullptr;
}

bool TResourceLibrary::LoadIcon(const OleVariant &ID, const QSize &Size, QIcon &Icon) const
{
    if (!IsOpen())
        return false;
    const TEntry *e = Find(QStringLiteral("ICON"), ID);
    if (!e)
        return false;
    const QImage picture(FRoot + QLatin1Char('/') + e->File);
    if (picture.isNull())
        return false;
    // The icon at the asked size: a picture of another size is scaled smoothly, keeping its transparency.
    QImage sized = picture.convertToFormat(QImage::Format_ARGB32);
    if (sized.size() != Size)
        sized = sized.scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Until here a failure leaves the caller's Icon untouched; LoadResourcePicture relies on that
    // for its toolbar picture.
    Icon = QIcon(QPixmap::fromImage(sized));
    return !Icon.isNull();
}

bool TResourceLibrary::LoadBitmap(const OleVariant &ID, QImage &Bitmap) const
{
    if (!IsOpen())
        return false;
    const TEntry *e = Find(QStringLiteral("BITMAP"), ID);
    if (!e)
        return false;
    QImage picture(FRoot + QLatin1Char('/') + e->File);
    if (picture.isNull())
        return false;
    // Handed out in its own size and without masking, since the transparent colour must be read
    // from the unscaled pixels.
    Bitmap = picture;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TImageList_

TImageList_::TImageList_()
{
    SetCaseSensitive(true);
    Libraries.SetSorted(true);
    // Many pictures may name the same library; with duplicates ignored, LoadImages opens it once.
    Libraries.SetDuplicates(TDuplicates::dupIgnore);
    InitBuiltInImages();
}

TImageList_::~TImageList_()
{
    // The entries hold plain pointers that this class owns. The qualified name shows that no
    // override of a derived class can run from here.
    TImageList_::Clear();
}

void TImageList_::Clear()
{
    // The pictures are freed before the strings go, because GetImage reads the pointers from the
    // string entries.
    for (int i = Count() - 1; i >= 0; --i)
        delete GetImage(i);
    TStringListEx::Clear();
    Libraries.Clear();
    SmallImages.Clear();
    ToolbarImages.Clear();
}

void TImageList_::Delete(int Index)
{
    // The pointer is fetched first, as the entry that holds it is gone after the next line. The
    // pictures in both image lists stay, so the indexes of the other entries remain valid.
    TImage_ *image = GetImage(Index);
    TStringListEx::Delete(Index);
    delete image;
}

TImage_ *TImageList_::FindImage(const QString &Name) const
{
    const int i = IndexOf(Name);
    return i < 0 ? nullptr : GetImage(i);
}

qint32 TImageList_::GetImageIndex(const QString &Name) const
{
    const TImage_ *image = FindImage(Name);
    return image ? image->ImageIndex : -1;
}

bool TImageList_::GetBitmap(const QString &Name, QPixmap &Bitmap) const
{
    const TImage_ *image = FindImage(Name);
    // ImageIndex is -1 until loading succeeds. On false the caller's Bitmap keeps its value.
    if (!image || image->ImageIndex < 0 || image->ImageIndex >= SmallImages.Count())
        return false;
    Bitmap = SmallImages.Pixmap(image->ImageIndex);
    return true;
}

bool TImageList_::GetIcon(const QString &Name, QIcon &Icon) const
{
    const TImage_ *image = FindImage(Name);
    if (!image || image->ImageIndex < 0 || image->ImageIndex >= SmallImages.Count())
        return false;
    Icon = SmallImages.Icon(image->ImageIndex);
    return true;
}

TImage_ *TImageList_::AddImage(const QString &Name, const QString &Source, bool UserChange, const QString &ID)
{
    if (TImage_ *known = FindImage(Name))
        return known;

    // Held by the smart pointer until the list takes it over, so that the early return for a bad
    // source frees it.
    auto image = std::make_unique<TImage_>();
    image->Name = Name;
    image->UserChange = UserChange;
    image->Owner = this;
    if (PathResolver)
        image->Source = PathResolver->expandPath(Source.trimmed());

    const QString id = ID.trimmed();
    if (id.isEmpty()) {
        // The integer -1 marks a picture file, so an empty ID makes IsResource answer false below.
        image->ID = OleVariant(qint32(-1));
    } else if (IsHexNumberText(id)) {
        try {
            image->ID = OleVariant(TextToInt(id));
        } catch (const EConvertError &) {
            image->ID = OleVariant(id); // a name that looks like a number
        }
    } else {
        image->ID = OleVariant(id);
    }
    if (!image->IsResource())
        image->IsIcon = QFileInfo(image->Source).suffix().compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0;

    const QFileInfo source(image->Source);
    // A folder is refused like a missing file. The test comes before Libraries is touched, so a
    // refused picture leaves no trace in the catalogue.
    if (image->Source.isEmpty() || !source.exists() || source.isDir())
        return nullptr;
    if (image->IsResource())
        Libraries.Add(image->Source);
    TImage_ *result = image.release();
    AddObject(Name, result);
    return result;
}

void TImageList_::AddToBothLists(const QImage &Picture, bool Masked, QRgb Transparent, TImage_ &Image)
{
    const int small = Masked ? SmallImages.AddMasked(Picture, Transparent) : SmallImages.Add(Picture);
    // A picture refused by the menu list must not reach the toolbar list, or all later pictures
    // would sit there one index higher.
    if (small < 0)
        return;
    if (Masked)
        ToolbarImages.AddMasked(Picture, Transparent);
    else
        ToolbarImages.Add(Picture);
    Image.ImageIndex = small;
}

void TImageList_::LoadResourcePicture(TResourceLibrary &Library, TImage_ &Image)
{
    QIcon icon;
    // Icons are tried first, so an ID listed both as an icon and as a bitmap gives the icon.
    if (Library.LoadIcon(Image.ID, SmallImages.Size(), icon)) {
        const int small = SmallImages.AddIcon(icon);
        if (small < 0)
            return;
        // The menu icon serves as a fallback: if the second load fails, the toolbar list still
        // gets a picture and the indexes stay equal. Otherwise the icon is scaled again from its
        // source, so with sizes 16 and 24 a 32 x 32 picture is reduced to 24 instead of the 16 x
        // 16 copy being enlarged.
        QIcon toolbarIcon = icon;
        if (ToolbarImages.Size() != SmallImages.Size())
            Library.LoadIcon(Image.ID, ToolbarImages.Size(), toolbarIcon);
        ToolbarImages.AddIcon(toolbarIcon);
        Image.ImageIndex = small;
        return;
    }
    QImage bitmap;
    if (!Library.LoadBitmap(Image.ID, bitmap))
        return;
    // The bottom-left pixel of the bitmap as it was loaded is its transparent colour.
    bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = bitmap.pixel(0, bitmap.height() - 1);
    AddToBothLists(bitmap, true, transparent, Image);
}

void TImageList_::LoadFilePicture(TImage_ &Image)
{
    if (Image.IsIcon) {
        const QIcon icon(Image.Source);
        // An icon made from a file name need not be null when the file cannot be read; having no
        // sizes gives that away.
        if (icon.isNull() || icon.availableSizes().isEmpty())
            return;
        const int small = SmallImages.AddIcon(icon);
        if (small < 0)
            return;
        ToolbarImages.AddIcon(icon);
        Image.ImageIndex = small;
        return;
    }
    QImage bitmap(Image.Source);
    if (bitmap.isNull())
        return;
    bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    // Read before the lists stretch the bitmap: at a height of 20 this is row 19. A loaded image
    // has at least one row, so the row is never negative. Pixels without an alpha channel got
    // alpha 255 in the conversion, so the comparison of all four channels still matches.
    const QRgb transparent = bitmap.pixel(0, bitmap.height() - 1);
    AddToBothLists(bitmap, true, transparent, Image);
}

void TImageList_::LoadImages()
{
    for (int l = 0; l < Libraries.Count(); ++l) {
        const QString file = Libraries.Strings(l);
        if (!QFileInfo::exists(file))
            continue;
        // Lives for one round of the loop, so each library is closed before the next is opened.
        // The image lists hold decoded pictures by then and do not need it any more.
        TResourceLibrary library;
        if (!library.Open(file))
            continue;
        for (int i = 0; i < Count(); ++i) {
            TImage_ *image = GetImage(i);
            if (!image->IsResource() || image->Source.compare(file, Qt::CaseInsensitive) != 0)
                continue;
            try {
                LoadResourcePicture(library, *image);
            } catch (...) {
                // One picture that cannot be loaded does not stop the others; it keeps no image, which every user of
                // the list treats as no picture.
            }
        }
    }
    // The next call then reads just the libraries of pictures added after this one.
    Libraries.Clear();

    for (int i = 0; i < Count(); ++i) {
        TImage_ *image = GetImage(i);
        if (image->IsResource())
            continue;
        try {
            LoadFilePicture(*image);
        } catch (...) {
            // A picture whose file cannot be loaded keeps no image, which every user of the list treats as no
            // picture.
        }
    }
}

void TImageList_::AddFromElement(const QDomNode &Node)
{
    const QString name = GetAttributeText(Node, QStringLiteral("Name"));
    if (name.isEmpty())
        return;
    // Any text in UserChange sets the flag, whatever it says; only an empty value leaves it false.
    AddImage(name, GetAttributeText(Node, QStringLiteral("Source")),
             !GetAttributeText(Node, QStringLiteral("UserChange")).isEmpty(),
             GetAttributeText(Node, QStringLiteral("ID")));
}

namespace {
bool IsImageOfImages(const QDomNode &Node)
{
    // The parent is checked too, so an "Image" element in another part of the document is not
    // taken for a catalogue picture.
    return Node.nodeName() == QLatin1String("Image") && Node.parentNode().nodeName() == QLatin1String("Images");
}

} // namespace

bool TImageList_::LoadFromNodeList(const QList<QDomNode> &Nodes)
{
    for (const QDomNode &node : Nodes)
        if (IsImageOfImages(node))
            AddFromElement(node);
    LoadImages();
    // Tells whether there were nodes at all, not whether a picture was added or loaded.
    return !Nodes.isEmpty();
}

bool TImageList_::LoadFromNodeList(const QDomNodeList &Nodes)
{
    return LoadFromNodeList(NodeListItems(Nodes));
}

bool TImageList_::LoadFromXML(const QList<QDomNode> &ImagesNodes, const QList<QDomNode> &StandardNodes)
{
    for (const QDomNode &images : ImagesNodes) {
        if (!images.hasChildNodes())
            continue;
        for (QDomNode child = images.firstChild(); !child.isNull(); child = child.nextSibling()) {
            // AddImage keeps the first picture of a name, so the position of "Standard" decides: a
            // picture placed before it replaces the standard one of the same name, one placed
            // after it is ignored.
            if (child.nodeName() == QLatin1String("Standard")) {
                // The standard pictures at this place; they are loaded with the rest below.
                for (const QDomNode &node : StandardNodes)
                    if (IsImageOfImages(node))
                        AddFromElement(node);
            } else if (IsImageOfImages(child)) {
                AddFromElement(child);
            }
        }
    }
    LoadImages();
    return !ImagesNodes.isEmpty();
}

bool TImageList_::LoadFromXML(const QDomNodeList &ImagesNodes, const QDomNodeList &StandardNodes)
{
    return LoadFromXML(NodeListItems(ImagesNodes), NodeListItems(StandardNodes));
}

void TImageList_::SetToolbarImageSize(int Width, int Height)
{
    // SetSize empties the list, so the pictures are saved first. Adding them back in the same
    // order returns each to its former index, which the ImageIndex values of the catalogue depend
    // on.
    TImageList copy;
    copy.Assign(ToolbarImages);
    ToolbarImages.SetSize(Width, Height);
    for (int i = 0; i < copy.Count(); ++i) {
        // Scaled with its transparency, so that edges stay clean at every size.
        QImage picture = copy.Image(i);
        if (picture.size() != ToolbarImages.Size())
            picture = picture.scaled(ToolbarImages.Size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ToolbarImages.Add(picture);
    }
}
