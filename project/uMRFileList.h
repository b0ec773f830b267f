// The files linked to the project: only their names are kept; for display each item holds what the desktop tells
// about the file (icon, type name, size, modification time), and a file is opened with the desktop's handler.
//
// XML: "LinkedFiles" with one "LinkedFile" per item; "FileName" is the path in the substitute-path manager's stored
// form.
#pragma once

#include "foundation/uXmlNodes.h"
#include <QDateTime>
#include <QDomElement>
#include <QDomNodeList>
#include <QString>
#include <memory>
#include <vector>

class QWidget;
class TImageList;
class TMRFileList_;
class TMRProject_;

// What a search for the file found.
struct TFileSearchRec {
    qint64 Size = 0;
    QDateTime Time; // modification time
    bool Directory = false;
};

// What the desktop tells about the file.
struct TFileShellInfo {
    qint32 IconIndex = -1; // in the list's shared image lists; -1 when the file was not found
    QString DisplayName;
    QString TypeName; // the MIME type's comment
};

class TMRFileItem_ {
public:
    explicit TMRFileItem_(TMRFileList_ *Owner);
    TMRFileItem_(const TMRFileItem_ &) = delete;
    TMRFileItem_ &operator=(const TMRFileItem_ &) = delete;

    QString FileName; // full path
    TFileSearchRec SearchRec;
    TFileShellInfo ShellInfo;
    TMRFileList_ *const Owner; // not owned
    qint64 Size = 0;

    // Removes the item from its owner list, which frees it.
    void Delete();
    // False unless the element is "LinkedFile" with a non-empty "FileName" (expanded through the substitute paths).
    bool LoadFromXML(const TXmlNode &Element);
    // Appends "LinkedFile" to the "LinkedFiles" element (a DOM element or a light one); Stored is the path as the
    // file stores it.
    void SaveToXML(QDomElement &Parent) const;
    void SaveToXML(const TXmlOut &Parent, const QString &Stored) const;
    // Asks the desktop again; a missing file gets the icon index -1 and keeps its size and date.
    void RefreshShellInfo();
    // Opens the file with the desktop's handler: true when it was handed over (existing files only).
    bool Open(QWidget *Parent = nullptr);
};

class TMRFileList_ {
public:
    explicit TMRFileList_(TMRProject_ *Project);
    ~TMRFileList_();
    TMRFileList_(const TMRFileList_ &) = delete;
    TMRFileList_ &operator=(const TMRFileList_ &) = delete;

    enum class TNotification { Added, Deleted };

    // The desktop's icons of the linked files, small (16 x 16) and large (32 x 32) at the same indexes; shared by
    // every list, not destroyed with it. Images is SmallImages.
    TImageList *Images;
    TImageList *LargeImages;
    TImageList *SmallImages;
    TMRProject_ *const OwnerProject; // not owned

    int Count() const { return int(FItems.size()); }
    // Raises EListError for an index outside the list.
    TMRFileItem_ *GetItem(int Index) const;
    int IndexOf(const TMRFileItem_ *Item) const;
    // Appends an item for the name (refreshed as it is added); its index.
    int AddFile(const QString &FileName);
    // Deletes and frees the item when the list holds it.
    void Remove(TMRFileItem_ *Item);
    void Clear();
    // Every "LinkedFile" child of every "LinkedFiles" element, in order, is appended when it reads.
    void LoadFromXML(const QDomNodeList &Elements);
    void LoadFromXML(const QList<QDomElement> &Elements);
    void LoadFromXML(const QList<TXmlNode> &Elements);
    // Names a linked file that is not there in the message pane (it stays in the list).
    void ReportMissingFile(const QString &FileName) const;
    // Appends "LinkedFiles" with every item to Parent.
    void SaveToXML(QDomElement &Parent) const;
    // The items as the children of Element, a "LinkedFiles" element made by the caller (a DOM element or a light
    // one).
    void SaveItemsToXML(const TXmlOut &Element) const;
    // Added: the item's shell information is refreshed; Deleted: the item is freed.
    void Notify(TMRFileItem_ *Item, TNotification Action);

    // The stored and the full form of a path (unchanged without a substitute-path manager).
    QString StoredPath(const QString &Path) const;
    QString ExpandedPath(const QString &Stored) const;

    // The desktop's icon of a file, added to the shared lists once per kind of icon; -1 when there is none.
    static qint32 SystemIconIndex(const QString &FileName);

private:
    // The project's folder substitutions (none without a project host).
    ComPtr<ISubstPathManager> PathManager() const;

    std::vector<std::unique_ptr<TMRFileItem_>> FItems;
    int Append(std::unique_ptr<TMRFileItem_> Item);
};
