/*
 * Both functions show nothing, leave their reference arguments as they were and answer false.
 */
#include "datatree/uDataDialogs.h"

bool ShowNewGridDialog(QWidget *, TMirel32_ *, double &, double &, double &, double &, qint32 &, bool &)
{
    return false;
}

bool ShowMapSheetDialog(QWidget *, const ComPtr<IMRLanguageManager> &, QString &, QString &, QString &, qint32 &)
{
    return false;
}
