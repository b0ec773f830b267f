#include "project/uMRProject.h"

#include "project/fLinkedFiles.h"
#include "project/uColorSymbolSett.h"
#include "project/uMRFileList.h"
#include "project/uMRProjectSettings.h"

bool DecodeLayersOrder(const QString &Text, TLayersOrder &Order)
{
    if (Text.size() != 20)
        return false;
    TLayersOrder decoded = Order;
    for (int i = 0; i < 10; ++i) {
        const QString pair = Text.mid(2 * i, 2);
        if (!pair.at(0).isDigit() || !pair.at(1).isDigit() || pair.at(0).unicode() > '9' || pair.at(1).unicode() > '9')
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(pair));
        decoded[i] = quint8(pair.toInt());
    }
    Order = decoded;
    return true;
}

QString EncodeLayersOrder(const TLayersOrder &Order)
{
    QString text;
    for (quint8 n : Order) {
        if (n < 10)
            text += QLatin1Char('0');
        text += QString::number(n);
    }
    return text;
}

TMRProject_::TMRProject_()
    : FSettings(std::make_unique<TMRProjectSettings_>()), FLinkedFiles(std::make_unique<TMRFileList_>(this))
{
    FSettings->LoadFromRegistry(HKEY_CURRENT_USER, DefaultProjectRegistryKey);
}

TMRProject_::~TMRProject_() = default;

void TMRProject_::AttachApplication(IProjectHost *Application)
{
    FApplication = Application;
    FSettings->SetOwner(this);
    FDefaultArea = std::make_unique<TColorSymbolSett_>(3, this);
    FDefaultLine = std::make_unique<TColorSymbolSett_>(2, this);
    FDefaultPoint = std::make_unique<TColorSymbolSett_>(1, this);
}

void TMRProject_::ShowLinkedFiles()
{
    ShowLinkedFilesWindow(FApplication ? FApplication->GetMainForm() : nullptr, FApplication, this);
}
