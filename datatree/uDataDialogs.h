// The small data dialogs the data tree opens: a new grid and a map sheet. So far their entries only: both answer
// "cancelled" until the dialogs come with their module.
#pragma once

#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"

#include <QString>

class QWidget;
class TMirel32_;

// The origin, the sizes and the coordinate system of a new grid, and whether it is placed by the cursor; true on OK.
bool ShowNewGridDialog(QWidget *Owner, TMirel32_ *Application, double &HOrigin, double &VOrigin, double &HSize,
                       double &VSize, qint32 &CSID, bool &ByCursor);
// The description, series, subtype and scale of a map sheet; true on OK.
bool ShowMapSheetDialog(QWidget *Owner, const ComPtr<IMRLanguageManager> &LanguageManager, QString &Description,
                        QString &Series, QString &Subtype, qint32 &Scale);
