// The image catalogue: the project's named pictures for commands, menus, toolbars, trees and dialogs. The project
// file's "Images" section names each picture with its source, a picture file (an icon or a bitmap) or a resource of
// a resource library; the catalogue loads them into two image lists, one for menus and one for toolbars, at the same
// index, and tells the controls the index of a named picture.
//
// Resource libraries. A picture with an ID is a resource: the ID is its number or its name in the library named by
// Source. A library is
// - one of the programs: the running program's file, or any program file in the program's folder; they all carry
//   the built-in picture set (foundation/images, listed in its "resources.txt"), or
// - a binary resource file (made with rcc -binary) holding a "resources.txt" of the same form at its root.
// "resources.txt" lists one resource a line: type (ICON or BITMAP), number ("-" for none), name ("-" for none;
// compared without regard to case) and the picture's path inside the library. Icons keep their transparency;
// bitmaps are masked with the colour of their bottom-left pixel.
#pragma once

#include "foundation/uClassesEx.h"
#include "foundation/uImageList.h"
#include "outside/uMRKernelIntf.h"
#include "platform/uOleVariant.h"

#include <QDomNode>
#include <QDomNodeList>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

class TImageList_;

// One picture of the catalogue.
class TImage_ {
public:
    // -1 (an integer) for a picture file; an integer for a resource by number; a text for a resource by name.
    OleVariant ID = OleVariant(qint32(-1));
    // The picture file is an icon (".ico"); false for resources.
    bool IsIcon = false;
    // The index in both image lists; -1 until loaded.
    qint32 ImageIndex = -1;
    QString Name;
    // Full path of the picture file or of the resource library, substitute names expanded.
    QString Source;
    // Added by the user.
    bool UserChange = false;
    // The catalogue that holds the picture (its image lists show it).
    TImageList_ *Owner = nullptr;

    bool IsResource() const;
};

// The catalogue: the strings are the picture names (compared case-sensitively), each with its owned TImage_.
class TImageList_ : public TStringListEx {
public:
    TImageList_();
    ~TImageList_() override;

    // Pictures for menus, trees, lists and dialogs (16 x 16).
    TImageList SmallImages;
    // The same pictures for toolbars, at the same indexes (16 x 16 until SetToolbarImageSize).
    TImageList ToolbarImages;
    // Resource libraries that the next LoadImages reads (sorted, duplicates ignored).
    TStringList Libraries;
    // Expands the substitute names of Source paths; without it no picture can be added.
    ComPtr<ISubstPathManager> PathResolver;

    // Frees every picture and empties both image lists.
    void Clear() override;
    void Delete(int Index) override;
    void SetPathResolver(const ComPtr<ISubstPathManager> &Resolver) { PathResolver = Resolver; }

    TImage_ *GetImage(int Index) const { return static_cast<TImage_ *>(Objects(Index)); }
    // Nil for a name that is not registered.
    TImage_ *FindImage(const QString &Name) const;
    // -1 for a name that is not registered, or registered but not loaded.
    qint32 GetImageIndex(const QString &Name) const;
    // The picture at menu size; false for a name that is not registered or a picture that did not load.
    bool GetBitmap(const QString &Name, QPixmap &Bitmap) const;
    bool GetIcon(const QString &Name, QIcon &Icon) const;

    // Registers a picture (not loaded yet): a name already registered answers the registered picture unchanged; a
    // source that does not exist drops the picture (nil). ID: empty for a picture file; else a number in any
    // notation IsHexNumberText accepts and TextToInt converts ("101", "#65", "$65", "0x65"), or a resource name.
    TImage_ *AddImage(const QString &Name, const QString &Source, bool UserChange, const QString &ID);
    // Loads the resources of every library in Libraries (then empties it), then every picture file. A picture
    // that cannot be loaded keeps its index; errors are swallowed one picture at a time.
    void LoadImages();

    // Every "Image" node of the list whose parent is named "Images" is added; then LoadImages. True when the list
    // is not empty.
    bool LoadFromNodeList(const QList<QDomNode> &Nodes);
    bool LoadFromNodeList(const QDomNodeList &Nodes);
    // For every "Images" node with children, its children in order: "Standard" adds the standard pictures
    // (LoadFromNodeList(StandardNodes)), "Image" adds the picture; then LoadImages. True when ImagesNodes is not
    // empty.
    bool LoadFromXML(const QList<QDomNode> &ImagesNodes, const QList<QDomNode> &StandardNodes);
    bool LoadFromXML(const QDomNodeList &ImagesNodes, const QDomNodeList &StandardNodes);

    // Gives the toolbar pictures a new size; every picture is stretched, the indexes stay.
    void SetToolbarImageSize(int Width, int Height);

private:
    void AddFromElement(const QDomNode &Node);
    void LoadResourcePicture(class TResourceLibrary &Library, TImage_ &Image);
    void LoadFilePicture(TImage_ &Image);
    void AddToBothLists(const QImage &Picture, bool Masked, QRgb Transparent, TImage_ &Image);
};

// ---------------------------------------------------------------------------------------------------------------
// Resource libraries (see the top of this file).

class TResourceLibrary {
public:
    TResourceLibrary() = default;
    ~TResourceLibrary();
    TResourceLibrary(const TResourceLibrary &) = delete;
    TResourceLibrary &operator=(const TResourceLibrary &) = delete;

    // Opens the file as data only; false when it is no resource library.
    bool Open(const QString &FileName);
    void Close();
    bool IsOpen() const { return !FRoot.isEmpty(); }

    // ID: an integer (the resource's number) or a text (its name). False when the library has no such resource of
    // that type or its picture cannot be read.
    bool LoadIcon(const OleVariant &ID, const QSize &Size, QIcon &Icon) const;
    bool LoadBitmap(const OleVariant &ID, QImage &Bitmap) const;

    // True for the running program's file and for program files in its folder (they carry the built-in set).
    static bool IsProgramFile(const QString &FileName);

private:
    struct TEntry {
        QString Type;  // "ICON", "BITMAP"
        qint32 Number = -1;
        bool HasNumber = false;
        QString Name;
        QString File;
    };
    QString FRoot;             // ":/mirel/images" or the mapped root of a resource file
    QString FRegisteredFile;   // the resource file registered for this library
    QString FMapRoot;
    QList<TEntry> FEntries;

    bool ReadIndex();
    const TEntry *Find(const QString &Type, const OleVariant &ID) const;
};

// Makes sure the built-in picture set is registered (the catalogue does it itself; other readers of the set call it).
void InitBuiltInImages();
