// The map-sheet series dialog: the sheet divisions a map-sheet entry can be made of, grouped by map series.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"

#include <QString>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class TTreeView;
class TTreeNode;

// One series offered: what the map-sheet entry is made of.
struct TMSData {
    QString Name;
    QString SubType;
    qint32 Scale = 0;
    QString Description;
};

class TMapSheetF : public TFormEx {
    Q_OBJECT
public:
    TMapSheetF(QWidget *Owner, IMRLanguageManager *LanguageManager);
    ~TMapSheetF() override;
    QLabel *laMapSheet;
    TTreeView *tvMapSheet;
    QPushButton *btOK, *btCancel, *btHelp;
    // The record of the selected node; nil for a group node or nothing selected.
    const TMSData *SelectedData() const;

private:
    IMRLanguageManager *FLanguageManager;
    std::vector<std::unique_ptr<TMSData>> FData; // the records the leaf nodes carry
    QString Lang(const QString &Key) const;
    void BuildTree();
    void SelectionChanged();
};

// The chosen series: true on OK with the four fields of its record.
bool ShowMapSheetDialog(QWidget *Owner, const ComPtr<IMRLanguageManager> &LanguageManager, QString &Description,
                        QString &Name, QString &SubType, qint32 &Scale);
