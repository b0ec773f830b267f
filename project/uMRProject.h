// The open project (TMRProject_) and the text form of the layer order of its settings.
//
// So far the project holds its settings and knows the application it is attached to; the lists it owns and its
// file come with the modules that build them.
#pragma once

#include "project/uProjectHost.h"

#include <QString>
#include <array>
#include <memory>

class TColorSymbolSett_;
class TMRFileList_;
class TMRProjectSettings_;

// The ten layer categories in the order new layers are placed (1 points ... 10 rasters).
using TLayersOrder = std::array<quint8, 10>;

// False, with the bytes untouched, unless the text is exactly 20 characters long; otherwise each pair of characters
// (a decimal number) becomes one byte, in order. A pair that is no decimal number raises EConvertError, and the
// bytes stay untouched.
bool DecodeLayersOrder(const QString &Text, TLayersOrder &Order);
// The ten numbers in decimal, one-digit numbers with a leading "0", without separators ("01020304050607080910").
QString EncodeLayersOrder(const TLayersOrder &Order);

class TMRProject_ {
public:
    // Creates the settings and loads the registry default into them (current user,
    // "Software\Mirel Software\Mirel 2001\DefaultProject").
    TMRProject_();
    ~TMRProject_();
    TMRProject_(const TMRProject_ &) = delete;
    TMRProject_ &operator=(const TMRProject_ &) = delete;

    // Binds the project to the application and gives the settings their owner.
    void AttachApplication(IProjectHost *Application);
    // Nil until attached.
    IProjectHost *Application() const { return FApplication; }
    TMRProjectSettings_ *Settings() const { return FSettings.get(); }

    // Full path of the template the project came from; empty when none.
    QString Template;
    // Default colours and symbols of areas (kind 3), lines (2) and points (1), created on attach (nil before); the
    // linked files, created with the project.
    TColorSymbolSett_ *DefaultArea() const { return FDefaultArea.get(); }
    TColorSymbolSett_ *DefaultLine() const { return FDefaultLine.get(); }
    TColorSymbolSett_ *DefaultPoint() const { return FDefaultPoint.get(); }
    TMRFileList_ *LinkedFiles() const { return FLinkedFiles.get(); }
    // Shows the linked-files window modally, owned by the application's main form.
    void ShowLinkedFiles();
    // The project file's full path (empty for a project without a file) and the template's name
    // ("_standard" for the standard template, empty when none).
    QString FileName;
    QString TemplateName;
    // The modified flag; SetChanged leaves it alone while the project is loading.
    bool Changed() const { return FChanged; }
    void SetChanged(bool Value)
    {
        if (!FLoading)
            FChanged = Value;
    }
    bool Loading() const { return FLoading; }
    void SetLoading(bool Value) { FLoading = Value; }

private:
    IProjectHost *FApplication = nullptr;
    bool FChanged = false;
    bool FLoading = false;
    std::unique_ptr<TMRProjectSettings_> FSettings;
    std::unique_ptr<TColorSymbolSett_> FDefaultArea;
    std::unique_ptr<TColorSymbolSett_> FDefaultLine;
    std::unique_ptr<TColorSymbolSett_> FDefaultPoint;
    std::unique_ptr<TMRFileList_> FLinkedFiles;
};
