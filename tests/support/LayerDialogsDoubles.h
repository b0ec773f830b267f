// Doubles of what the layer dialogs ask of the application: a host (ILayerDialogsHost) with transfer and library
// lists of its own, no kernel, no project and no language manager, that records what the dialogs asked of it. The
// layers' view entries are TTestViewEntry (ViewEntryDoubles.h).
#pragma once

#include "colour/uColorTransfers.h"
#include "layerdialogs/uLayerDialogsHost.h"
#include "support/ViewEntryDoubles.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QList>
#include <QMap>
#include <QStringList>

class TTestLayerDialogsHost : public ILayerDialogsHost {
public:
    // The calls other than the log and the project's modification, in order ("PushCursor -11", "PopCursor",
    // "EditColorTransfer 2" ...).
    QStringList Calls;
    // The log lines as "level source text".
    QStringList Logged;
    int Modified = 0;
    // The cursors pushed and not yet popped; a pop of an empty stack is counted in Unbalanced.
    QList<qint32> Cursors;
    int Unbalanced = 0;
    // What the editors and the colour dialog answer.
    bool EditAnswer = false;
    qint32 ChosenColor = -1;

    IProjectHost *ProjectHost() override { return nullptr; }
    IMirelKernel *Kernel() override { return nullptr; }
    ComPtr<IMRLanguageManager> LanguageManager() override { return {}; }
    IDataConvertMR *DataConverter() override { return nullptr; }
    void WriteLog(qint32 Level, qint32, const QString &Text, const QString &Source, qint32, qint32) override
    {
        Logged << QString::number(Level) + QLatin1Char(' ') + Source + QLatin1Char(' ') + Text;
    }
    void PushCursor(qint32 Cursor) override
    {
        Calls << QStringLiteral("PushCursor %1").arg(Cursor);
        Cursors << Cursor;
    }
    void PopCursor() override
    {
        Calls << QStringLiteral("PopCursor");
        if (Cursors.isEmpty())
            ++Unbalanced;
        else
            Cursors.removeLast();
    }
    qint32 AngleUnit() override { return 0; }
    TActions_ *Actions() override { return nullptr; }
    TImageList_ *ImageList() override { return nullptr; }
    TMessageList_ *MessageList() override { return nullptr; }

    TMRProject_ *GetProject() override { return nullptr; }
    void MarkProjectModified() override { ++Modified; }

    TColorTransfersList *ColorTransfers() override { return &ColorList; }
    TSymbolTransfersList *SymbolTransfers() override { return &SymbolList; }
    TSymbolTransfersList *StyleTransfers() override { return &StyleList; }
    TSymbolLibsList *SymbolLibs() override { return &SymbolLibsList; }
    ComPtr<IColorTransfer> StdColorTransfer() override { return {}; }
    ComPtr<IStdSymbolTransfer> StdSymbolTransfer() override { return {}; }
    qint32 StdColorTransferIndex() override { return -1; }
    qint32 StdSymbolTransferIndex() override { return -1; }
    bool EditColorTransfer(qint32 Index) override
    {
        Calls << QStringLiteral("EditColorTransfer %1").arg(Index);
        return EditAnswer;
    }
    bool EditSymbolTransfer(qint32 Index, qint32 Mode) override
    {
        Calls << QStringLiteral("EditSymbolTransfer %1 %2").arg(Index).arg(Mode);
        return EditAnswer;
    }
    void PreviewColorTransfer(qint32 Index) override { Calls << QStringLiteral("PreviewColorTransfer %1").arg(Index); }
    bool SelectColorByDialog(qint32 Index, qint32 Color, qint32 &Chosen) override
    {
        Calls << QStringLiteral("SelectColorByDialog %1 %2").arg(Index).arg(Color);
        if (ChosenColor < 0)
            return false;
        Chosen = ChosenColor;
        return true;
    }

    void ShowSymbolPreview(QWidget *, qint32 Geometry, qint32 LibIndex, qint32 Symbol, TColor) override
    {
        Calls << QStringLiteral("ShowSymbolPreview %1 %2 %3").arg(Geometry).arg(LibIndex).arg(Symbol);
        PreviewVisible = true;
    }
    void CloseSymbolPreview() override
    {
        Calls << QStringLiteral("CloseSymbolPreview");
        PreviewVisible = false;
    }
    bool IsSymbolPreviewVisible() override { return PreviewVisible; }

    bool PreviewVisible = false;
    TColorTransfersList ColorList;
    TSymbolTransfersList SymbolList{nullptr, 0}, StyleList{nullptr, 1};
    TSymbolLibsList SymbolLibsList;
};
