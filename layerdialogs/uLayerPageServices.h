// The creators, wizards and previews of transfers that the layer pages call. Their own modules set them when they
// are built; until then each answers -1 or false, so the pages' buttons simply change nothing. Tests put recording
// doubles here.
#pragma once

#include <QString>
#include <functional>

class IMRLanguageManager;
class QWidget;
class TMapLegendItem_;
class ILayerDialogsHost;
class TSymbolTransfersItem;

struct TLayerPageServices {
    // A new colour transfer: its index in the application's colour transfers, or -1.
    using TNewTransfer = std::function<qint32(QWidget *Owner, ILayerDialogsHost *Application)>;
    static inline TNewTransfer NewColorTransferByDialog = [](QWidget *, ILayerDialogsHost *) { return qint32(-1); };
    // A new symbol transfer: its index in the application's symbol transfers, or -1.
    static inline TNewTransfer NewSymbolTransferByDialog = [](QWidget *, ILayerDialogsHost *) { return qint32(-1); };

    // A transfer made by the wizard for a layer: the new transfer's index, or -1. Text is the column name or
    // expression (in: the preset, out: what the user chose), Expression whether Text is an expression, Edit whether
    // the user asked to edit the transfer afterwards.
    using TWizard = std::function<qint32(QWidget *Owner, ILayerDialogsHost *Application, TMapLegendItem_ *Layer,
                                         bool &Expression, QString &Text, bool &Edit)>;
    static inline TWizard RunColorTransferWizard = [](QWidget *, ILayerDialogsHost *, TMapLegendItem_ *, bool &, QString &,
                                                      bool &Edit) {
        Edit = false;
        return qint32(-1);
    };
    static inline TWizard RunSymbolTransferWizard = [](QWidget *, ILayerDialogsHost *, TMapLegendItem_ *, bool &, QString &,
                                                       bool &Edit) {
        Edit = false;
        return qint32(-1);
    };

    // The modal preview of a symbol transfer's point, line and area samples, opened on the geometry's page; false
    // without showing anything when the transfer has no samples.
    using TPreview = std::function<bool(QWidget *Owner, TSymbolTransfersItem *Item, qint32 HelpContext,
                                        qint32 Geometry, IMRLanguageManager *LanguageManager)>;
    static inline TPreview PreviewSymbolTransfer = [](QWidget *, TSymbolTransfersItem *, qint32, qint32,
                                                      IMRLanguageManager *) { return false; };
};
