// The event viewer: reads a log file (uLogFile.h), shows its lines newest first with an icon per level, and filters
// them by level and, for lines without a level, by category. Its filter is kept in the registry.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"

#include <QIcon>
#include <QList>
#include <QStringList>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTableView;
class QToolBar;
class TLogFileModel;

// The viewer's key under HKEY_CURRENT_USER.
inline const QString EventViewerKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\EventViewer");

// One parsed line.
class TItemEx {
public:
    QString Caption; // the level's text
    quint8 ImageIndex = 255; // 0 information, 1 warning, 2 error, 255 none
    QStringList Texts; // date, time, source, text, category text
    qint32 Level = 0;
    qint32 Category = 0;
};

class TLogFileF : public TFormEx {
    Q_OBJECT
public:
    explicit TLogFileF(QWidget *Owner);
    ~TLogFileF() override;

    QToolBar *TBToolbar1;
    QMenuBar *TBToolbar2;
    QMenu *tbEventLog;
    QAction *acOpen, *acFilter, *acExit;
    QTableView *lvLog;
    QStatusBar *sBar;
    QLabel *sBarPanel; // the status bar's one panel
    QList<QIcon> ImageList;

    ComPtr<IMRLanguageManager> LanguageManager;
    qint32 TypeMask = 7; // 1 information, 2 warning, 4 error
    qint32 CategoryMask = 127; // see TLogFileOptionsF

    // Reads the file, newest line first, and filters it; false (the viewer unchanged) when the file does not exist,
    // false with an empty list when it cannot be read.
    bool LoadLogFile(const QString &FileName);
    void ApplyFilter();
    void Localize();
    // The filter stored under Key (HKEY_CURRENT_USER): EventType the category mask, EventCategory the type mask.
    void LoadFilterSettings(const QString &Key);
    void SaveFilterSettings(const QString &Key);
    // What a failed load leaves to do; nothing.
    void LoadFailed();

    int LineCount() const { return int(FAllLines.size()); }
    int ShownCount() const { return int(FShown.size()); }
    // The parsed line shown in a row of the list.
    const TItemEx *ShownItem(int Row) const;

    // The type mask of a stored EventCategory value (also the log levels' mask 112, 80, 48 and 16).
    static qint32 TypeMaskOfStored(qint32 Value);

private:
    struct TLine {
        QString Text;
        std::unique_ptr<TItemEx> Item;
    };
    std::vector<TLine> FAllLines; // newest first
    QList<int> FShown; // indexes into FAllLines
    TLogFileModel *FModel;

    void ParseLine(TLine &Line);
    void acOpenExecute();
    void acFilterExecute();
    void acExitExecute();
    friend class TLogFileModel;
};

// Builds the viewer with the filter read from Key, loads FileName, shows it modally and stores the filter again.
void ShowEventLog(QWidget *Owner, const QString &FileName, IMRLanguageManager *LanguageManager, const QString &Key,
                  qint32 CategoryMask, qint32 TypeMask);
// The application's event viewer: on the run's log file when it exists, else on a file the user chooses.
void ShowEventViewer(QWidget *Owner, const QString &RunLogFile, IMRLanguageManager *LanguageManager);
