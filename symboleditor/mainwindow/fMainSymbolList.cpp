// The symbol list export: the Ids and descriptions of all symbols of the open library, grouped under three
// heading lines, as a plain text file in the system code page with CR LF line ends.
#include "symboleditor/mainwindow/fMain.h"

#include "platform/uCodePage.h"
#include "symbolmodel/uSymObjects8Library.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

// A description on one line of its own: TAB, CR and LF would break the columns and lines of the file.
QString OneLine(QString Text)
{
    for (QChar &c : Text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return Text;
}

void AddSymbols(QStringList &Lines, const TSymbolList_ &List)
{
    for (qint32 i = 0; i < List.Count(); ++i) {
        const TSymbolItem_ *symbol = List.GetSymbol(i);
        Lines << QString::number(symbol->Id) + QLatin1Char('\t') + OneLine(symbol->Description);
    }
}

// True when the name part of the path has an extension (a dot in the file name itself).
bool HasExtension(const QString &FileName)
{
    const qsizetype slash = qMax(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
    return FileName.indexOf(QLatin1Char('.'), slash + 1) >= 0;
}

} // namespace

void TMainF::acSymbolListExecute()
{
    if (!EndPropEdit())
        return;
    SaveD2.Kind = TFileDialogCall::Save;
    SaveD2.Filter = QStringLiteral("*.txt|*.txt|*.*|*.*");
    SaveD2.FilterIndex = 1;
    SaveD2.OverwritePrompt = true;
    SaveD2.FileMustExist = false;
    if (!ExecuteFileDialog(SaveD2))
        return;
    QString fileName = SaveD2.FileName;
    if (!HasExtension(fileName))
        fileName += QStringLiteral(".txt");

    QStringList lines;
    lines << Text(QStringLiteral("txPoints"));
    AddSymbols(lines, *FLibrary->Points);
    lines << Text(QStringLiteral("txLines"));
    AddSymbols(lines, *FLibrary->Lines);
    lines << Text(QStringLiteral("txAreas"));
    AddSymbols(lines, *FLibrary->Areas);
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += ToCodePage(line) + "\r\n";

    QSaveFile file(fileName);
    // flush() tells a short write (a full disk, a file size limit) that commit() would let pass.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        TMessageCall call;
        call.Text = FormatMessage(Text(QStringLiteral("msGLRSymbolListFailed")), {fileName});
        call.Icon = MB_ICONERROR;
        call.Buttons = mbOK;
        ShowMessageCall(call);
    }
}
