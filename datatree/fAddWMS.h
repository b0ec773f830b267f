// A WMS server chosen by the user: its address and version (and a login when it asks for one), then the layers its
// capabilities list, the picture format and the system its layers are asked in. The capabilities are read when the
// user asks for them (btConnect), on a thread of their own while the dialog stays usable and shows it waits; Cancel
// ends the wait at once. A server that cannot be read is named with the reason and nothing is chosen. The addresses
// read last are offered again (kept under "Software\Mirel Software\Mirel 2001\WMS").
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRWmsIntf.h"
#include "platform/uBackgroundTask.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QEventLoop;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the dialog hands back.
struct TWMSServerChoice {
    QString Address;
    QString Version;
    QString User;
    QString Password;
    QString Format;
    qint32 CSID = 0;      // the system the layers are asked in (0: the map window's own, else the first offered)
    QStringList Layers;   // the names of the chosen layers, in the capabilities' order
};

class TAddWMSF : public TFormEx {
    Q_OBJECT
public:
    TAddWMSF(QWidget *Owner, IMRLanguageManager *LanguageManager, IMRCSManager *CSManager);

    QLabel *laAddress;
    QLineEdit *eAddress;
    QLabel *laVersion;
    QComboBox *cbVersion;
    QLabel *laUser;
    QLineEdit *eUser;
    QLabel *laPassword;
    QLineEdit *ePassword; // shown masked
    QPushButton *btConnect;
    QLabel *laServer;     // the server's title once its capabilities were read
    QProgressBar *pbReading; // shown while the capabilities are read
    QLabel *laLayers;
    QTreeWidget *tvLayers; // the layers with names can be ticked
    QLabel *laFormat;
    QComboBox *cbFormat;
    QLabel *laCS;
    QComboBox *cbCS;      // item data: the system's id (0: the map window's own)
    QPushButton *btOK;
    QPushButton *btCancel;

    void SetCaptions();
    // Reads the capabilities of the address in the version chosen and lists what they offer; false (with the
    // reason shown in a message box) when the server could not be read.
    bool btConnectClick();
    void FormCloseQuery(bool &CanClose);
    TWMSServerChoice Choice() const;
    // True while the capabilities are read.
    bool Reading() const { return FRead != nullptr; }
    // The addresses offered (the last read first) and their keeping: the address read goes first, the list keeps
    // its first MaxWMSHistory.
    QStringList History() const { return FHistory; }
    void LoadHistory();
    void SaveHistory(const QString &Address);

protected:
    void done(int Result) override;

private:
    IMRLanguageManager *FLanguageManager;
    IMRCSManager *FCSManager;
    // The address and version whose capabilities are listed; empty before the first read.
    QString FReadAddress, FReadVersion;
    QString Text(const char *Key, const char *BuiltIn) const;
    void AddLayer(QTreeWidgetItem *Parent, const ComPtr<ITWMSLayer> &Layer, QList<qint32> &Systems);
    void Refuse(const QString &Message, QWidget *Focus);
    void btOKClick();
    void StopReading();
    TBackgroundTaskPtr FRead;
    QPointer<QEventLoop> FReadLoop;
    QStringList FHistory;
};

// The registry key of the addresses read (under HKEY_CURRENT_USER) and how many it keeps.
extern const char *const WMSHistoryKey;
constexpr qint32 MaxWMSHistory = 10;

// The dialog: true on OK with Choice filled (at least one layer, capabilities read for the address and version as
// they stand); false otherwise.
bool GetWMSServerByDialog(QWidget *Owner, IMRLanguageManager *LanguageManager, IMRCSManager *CSManager,
                          TWMSServerChoice &Choice);
