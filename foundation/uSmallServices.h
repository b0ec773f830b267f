// Small routines many parts of the program share: path and file-size routines, a file's version, playing a sound
// file in the background, geometry records, copying a menu or toolbar item tree, and keyed lookups in item lists.
// (The one-line text dialog is in fGetString.h, the warning with a remembered answer in fMemDlg.h.)
#pragma once

#include <QIODevice>
#include <QString>
#include <QThread>
#include <QtGlobal>
#include <type_traits>

class QAction;
class QMenu;
class QWidget;

// ---------------------------------------------------------------------------------------------------------------
// Paths and files. Paths are native ('/'); '\' is accepted as a separator where stored paths are read.

// Folder and Name with exactly one separator between them ('/' unless one of them brings its own); the plain
// concatenation when either is empty.
QString CombinePath(const QString &Folder, const QString &Name);
// The extension without its dot; empty when there is none.
QString ExtNoDot(const QString &FileName);
// The size in bytes; 0 when the file does not exist or is a folder.
qint64 GetFileSize64(const QString &FileName);
// "1023 <BytesWord>", "1.00 kB", "1.00 MB", "1.00 GB" (numbers in the locale's format).
QString SizeToText(const QString &BytesWord, qint64 Size);

// The file's version text ("2.0.0.0"); the running program's for an empty name; empty for a file without
// version information (only the program's own file carries one here).
QString GetFileVersion(const QString &FileName = QString());
// Splits GetFileVersion into four numbers; parts the text lacks leave their values unchanged. A part that is no
// integer raises EConvertError.
void GetFileVersionParts(const QString &FileName, qint32 &Major, qint32 &Minor, qint32 &Release, qint32 &Build);
// The same on a version text: each of the first three parts ends at the first '.' of the remaining text, or at
// its first ',' when the rest holds no '.'; the fourth part is the rest.
void SplitVersionText(const QString &Version, qint32 &Major, qint32 &Minor, qint32 &Release, qint32 &Build);

// ---------------------------------------------------------------------------------------------------------------
// Sound. `new TPlayWavThread(FileName)` plays the wave file on a worker thread that frees itself when done. Without
// a sound device, or for a file it cannot play, the thread ends at once; nothing is reported to the creator.
class TPlayWavThread : public QThread {
public:
    explicit TPlayWavThread(const QString &FileName);

    // The sound device later threads play on ("default"); tests use the sound library's "null" device.
    static void SetDeviceName(const QString &Name);
    // Frames handed to a sound device by all threads so far.
    static qint64 FramesPlayed();

protected:
    void run() override;

private:
    const QString FFileName;
    const QByteArray FDevice;
    ~TPlayWavThread() override;
};

// The format of a wave file as its header gives it.
struct TWavFormat {
    int FormatTag = 0;      // 1 integer PCM, 3 float
    int Channels = 0;
    int SampleRate = 0;
    int BitsPerSample = 0;
    int BlockAlign = 0;     // bytes of one frame
    qint64 DataOffset = 0;  // where the samples start (in a stream: the bytes read before them)
    qint64 DataSize = 0;    // bytes of samples (limited to what the file holds)
};
// Reads the RIFF header and the format and data chunks; false for anything that is no playable wave file.
bool ReadWavFormat(QIODevice &Device, TWavFormat &Format);

// ---------------------------------------------------------------------------------------------------------------
// Geometry records.
struct TDoublePoint {
    double X = 0;
    double Y = 0;
};
struct TDoubleRect {
    double Left = 0; // MinX
    double Top = 0;  // MinY
    double Right = 0; // MaxX
    double Bottom = 0; // MaxY
};
TDoublePoint DoublePoint(double X, double Y);
TDoubleRect DoubleRect(double Left, double Top, double Right, double Bottom);

// ---------------------------------------------------------------------------------------------------------------
// Menu and toolbar items (actions and menus).

// Appends to Target a copy of every item of Source (a menu, menu bar or toolbar), in order, submenus recursively.
// Plain items, separators and submenus are copied; items that carry a widget are skipped. A copy is owned by Target,
// takes the item's caption, image, hint, shortcut, check state, enabled and visible state, data and properties;
// clicking the copy triggers the item (so its handlers run), hovering and opening it reach the item's handlers too,
// and the copy follows later changes of the item. Radio groups are copied as groups of the copies.
void CopyMenuItems(QWidget *Source, QWidget *Target);
// The popup menu the item lies in, through its submenus; nil when none (an item of a menu bar or toolbar).
QMenu *FindParentPopupMenu(QAction *Item);
// The item's ancestor directly below the root of its menu or toolbar (the item itself when it lies in the root);
// nil for nil or an item that lies in no menu or toolbar.
QAction *RootChildItem(QAction *Item);

// ---------------------------------------------------------------------------------------------------------------
// Keyed item lists: any list (QList, std::vector ...) of items or item pointers with an `ID` member.
namespace SmallServicesDetail {
template<class T>
const auto &ItemRef(const T &item)
{
    if constexpr (std::is_pointer_v<T>)
        return *item;
    else if constexpr (requires { item.get(); })
        return *item.get();
    else
        return item;
}
} // namespace SmallServicesDetail

template<class List>
decltype(auto) GetListItem(List &L, int Index)
{
    return L.at(Index);
}

template<class List, class Key>
int IndexOfItemID(const List &L, const Key &ID)
{
    int i = 0;
    for (const auto &item : L) {
        if (SmallServicesDetail::ItemRef(item).ID == ID)
            return i;
        ++i;
    }
    return -1;
}
