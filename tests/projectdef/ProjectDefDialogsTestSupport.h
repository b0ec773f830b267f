// Shared by the tests of the project definition's dialogs: the English texts, the application as the dialogs see
// it, and small DBF tables written by GDAL.
#pragma once

#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uProgramInfo.h"
#include "projectdef/fZnackyDBF.h"
#include "transfers/uSymbolLibs.h"

#include <QFileInfo>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

inline ComPtr<IMRLanguageManager> ProjectDefEnglish()
{
    static ComPtr<IMRLanguageManager> lm = [] {
        ComPtr<IMRLanguageManager> m = CoMRLanguageManager::Create();
        m->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
        return m;
    }();
    return lm;
}

inline QString ProjectDefText(const char *Key)
{
    return ProjectDefEnglish()->getText(QLatin1String(Key));
}

// The application as the dialogs see it: a definition, symbol and style libraries, language, converter, the DBF
// option and the named expressions (ExpressionAnswer is picked when not empty).
class TProjectDefDialogsApp : public IZnackyDBFApplication {
public:
    TProjectDef_ Definition;
    TSymbolLibsList Libs;
    TStyleLibsList Styles;
    ComPtr<IDataConvertMR> Converter = CoDataConvertMR::Create();
    qint32 DBFDrive = 0;
    QStringList ExpressionCalls;
    QString ExpressionAnswer;
    int Cursors = 0;

    ComPtr<IMRLanguageManager> LanguageManager() override { return ProjectDefEnglish(); }
    TProjectDef_ *ProjectDef() override { return &Definition; }
    void MarkProjectModified() override { }
    IColSymApplication *ColSymApplication() override { return nullptr; }
    QStringList ColorTransferNames() override { return {}; }
    QStringList SymbolTransferNames() override { return {}; }
    QStringList StyleTransferNames() override { return {}; }
    TSymbolLibsList *SymbolLibs() override { return &Libs; }
    TStyleLibsList *StyleLibs() override { return &Styles; }
    ComPtr<IDataConvertMR> DataConverter() override { return Converter; }
    ComPtr<ISubstPathManager> SubstPathManager() override { return {}; }
    void ShowMsg(quint32, qint32, const QString &, const QString &) override { }
    bool ShowExpressList(QWidget *, const QString &Current, QString &Expression) override
    {
        ExpressionCalls << Current;
        Expression = ExpressionAnswer;
        return !ExpressionAnswer.isEmpty();
    }
    void PushCursor(qint32) override { ++Cursors; }
    void PopCursor() override { --Cursors; }
    qint32 DriveForDBFTable() override { return DBFDrive; }
};

// A DBF table written by GDAL: the fields (name, OGR type; texts 30 characters, numbers 6 digits) and the records
// as texts (empty: no value).
inline void WriteTestDbf(const QString &Path, const QList<std::pair<QByteArray, OGRFieldType>> &Fields,
                         const QList<QStringList> &Records)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDataset *ds = driver->Create(Path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRLayer *layer =
        ds->CreateLayer(QFileInfo(Path).completeBaseName().toUtf8().constData(), nullptr, wkbNone, nullptr);
    for (const auto &field : Fields) {
        OGRFieldDefn defn(field.first.constData(), field.second);
        defn.SetWidth(field.second == OFTString ? 30 : 6);
        EXPECT_EQ(layer->CreateField(&defn), OGRERR_NONE);
    }
    for (const QStringList &record : Records) {
        OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
        for (int i = 0; i < record.size(); ++i)
            if (!record[i].isEmpty())
                f->SetField(i, record[i].toUtf8().constData());
        EXPECT_EQ(layer->CreateFeature(f), OGRERR_NONE);
        OGRFeature::DestroyFeature(f);
    }
    GDALClose(ds);
}
