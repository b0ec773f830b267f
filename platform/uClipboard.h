// Writing the system clipboard with a check: what was put there is read back, so that a copy the clipboard did not
// take (a platform without one, an owner that refused it) is never reported as done.
#pragma once

#include <QImage>
#include <QString>

// True when the clipboard holds the image afterwards.
bool PutImageOnClipboard(const QImage &Image);
// True when the clipboard holds the text afterwards.
bool PutTextOnClipboard(const QString &Text);

// Tests: a clipboard that takes nothing (true), or the system's again (false).
void SetClipboardRefusesForTest(bool Refuses);
